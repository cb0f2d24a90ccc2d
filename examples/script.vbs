' Drives the objects by late binding, on the simulated host and phone: ./dev script examples/script.vbs
Option Explicit

Sub Expect(what, actual, expected)
    WScript.Echo what & ": " & actual
    If actual <> expected Then
        WScript.Echo "  but it should be " & expected
        WScript.Quit 1
    End If
End Sub

Dim host, bootMode, compass, vibra, light, values, value, total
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
Expect "Text", Left(description, InStr(description, vbCrLf) - 1), "Hardware test: The phone refused the boot-mode request with status 0x53."
