' Drives the objects by late binding, on the simulated host and phone: ./dev script examples/script.vbs
Option Explicit

Sub Expect(what, actual, expected)
    WScript.Echo what & ": " & actual
    If actual <> expected Then
        WScript.Echo "  but it should be " & expected
        WScript.Quit 1
    End If
End Sub

Function FirstLine(text)
    FirstLine = text
    If InStr(text, vbCrLf) > 0 Then FirstLine = Left(text, InStr(text, vbCrLf) - 1)
End Function

Dim host, bootMode, compass, vibra, light, values, value, total, selfTest, ids, results
Set host = CreateObject("PjSimulator.Host")

' Methods, a property, and the bytes that go to the phone from byte 9 on.
Set bootMode = host.Create("BootMode")
bootMode.UsbFlashMode = True
bootMode.Write 2
Expect "Request", Mid(host.TakeRequests(), 28), "62 63 02 01 00 00 00"
host.QueueReply "63 00 64 07"
Expect "Boot mode", bootMode.Read(), 7

' A later interface is asked for by name.
Set compass = host.Create("Compass", "ICompass3")
Expect "Magnetometer self test", compass.RunMagnetometerSelfTest(), 0
Expect "Magnetometer X", compass.ReadMagnetometerRawData().XAxis, 118

' The configuration chooses the phone's server.
host.SetConfiguration "/ProductConfiguration/VibraControlConfiguration/ServerType", "ApeTest"
Set vibra = host.Create("Vibra")
host.TakeRequests
vibra.SetState 1, 50
Expect "Vibra resource", Mid(host.TakeRequests(), 10, 2), "58"

' A collection.
Set light = host.Create("AmbientLightSensorCalibration")
Set values = light.CreateSensorValues()
values.AddValue 2, 40
values.AddValue 5, 2
total = 0
For Each value In values
    total = total + value.Value
Next
Expect "Sum of " & values.Count & " values", total, 42

' A failure.
host.QueueReply "63 53"
On Error Resume Next
bootMode.Write 1
Dim number, description
number = Hex(Err.Number)
description = Err.Description
On Error GoTo 0
Expect "Error", number, "840F0B02"
Expect "Text", FirstLine(description), "Hardware test: The phone refused the boot-mode request with status 0x53."

' A list held in a variable: the phone lists the tests 7 and 9, and the script runs them.
Set selfTest = host.Create("SelfTest")
host.QueueReply "05 00 01 00 00 02 00 07 09"
ids = selfTest.ReadTestIDs(1)
host.TakeRequests
host.QueueReply "01 00 02 01 04 07 00 01 04 09 01"
results = selfTest.RunListedTests(ids)
Expect "Listed run", Mid(host.TakeRequests(), 28), "00 00 01 00 08 02 00 07 09 00 00"
' The results are an array of 32-bit numbers, as the ids are; the list is still whole for the next run.
Expect "Results", VarType(results), vbArray + vbLong
host.QueueReply "01 00 00"
results = selfTest.RunListedTests(ids)
Expect "Listed run again", Mid(host.TakeRequests(), 28), "00 00 01 00 08 02 00 07 09 00 00"

' A list that is no array of numbers fails with its own text, and nothing is sent.
On Error Resume Next
selfTest.RunListedTests "7 9"
number = Hex(Err.Number)
description = Err.Description
On Error GoTo 0
Expect "Error", number, "840F0801"
Expect "Text", FirstLine(description), "Hardware test: The tests are not selected properly. Give a test type of 1, 2, 3, 4 or 128, or an array of 1 to 248 32-bit test ids."
Expect "Requests", host.TakeRequests(), ""
