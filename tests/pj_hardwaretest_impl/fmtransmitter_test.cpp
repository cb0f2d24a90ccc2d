/*
 * Drives the FM transmitter component through its three interface versions against a scripted
 * phone, with the modem (0x3E) or the application processor (0x58) as its server. Tables pair each
 * call with its request, reply and inner traces; the tests run them for success, silence, refusal
 * and missing wiring, so a new entry is covered by several tests at once. Templates turn the
 * result objects into plain numbers and names for comparison. A test scripts its reply first, then
 * calls, then takes the log, because the comparisons of traces and errors are exact.
 */
#include "com/automation.h"
#include "idl/fmtransmitter.h"
#include "tests/support/componenttest.h"

#include <algorithm>

namespace
{

constexpr char kTimeoutKey[] = "/ProductConfiguration/FmRadioConfiguration/Timeout";
constexpr char kServerTypeKey[] = "/ProductConfiguration/FmRadioConfiguration/ServerType";
constexpr char kRadioServer[] = "Radio server";
constexpr char kApeServer[] = "Application-processor test server";

constexpr char kReadStatus[] = "4D 00 00";
// Six sub-blocks that also hold what must be passed over. The 0A before the 09 stands alone,
// outside the list of names. The list 0B is 0x20 = 32 bytes long: 8 of its own and two names of 12
// each. The zero between 41 and 42 is left out of the name, which becomes AB. 1B is an unknown
// kind with nothing but its header. In 1A, the text length 4 covers 4F 00 4B 21, which reads OK!
// without its zero, and leaves out the 3F behind it.
constexpr char kFullStatus[] = "4E 00 06  08 08 81 00 00 00 03 E8  0A 04 08 08"
                               "  09 18 02 03 84 FF FF FF  00 00 00 05  00 00 00 06  00 00 00 07  80 00 00 08"
                               "  0B 20 F0 09 FF FF 0A 02  0A 0C 00 01 41 00 42 00 00 00 00 00"
                               "                           0A 0C 00 FE 43 44 45 46 47 48 49 4A"
                               "  1B 02  1A 08 04 4F 00 4B 21 3F";
// The two numbers are 65535 and 100, the largest that the component accepts.
constexpr char kRdsTest[] = "58 01 00 FF FF 00 64";
// The length bytes are wrong on purpose.
constexpr char kFullRds[] = "59 00 09  15 00 00 63  12 00 00 00 00 01 00 00  13 FF FF FE  15 00 00 07  16 00 00 08"
                            "  14 00 00 00 52 44 00 53 20 4F 4B 21  17 00 00 09  19 00 00 01  18 00 01 00";

using Numbers = std::vector<LONG>;

// A null object gives an empty list, so a comparison fails instead of the test crashing. The
// braces make the getters run from left to right, in the order in which the numbers appear.
template <class I, class... Getters>
Numbers Values(const CComPtr<I>& object, Getters... getters)
{
    return object ? Numbers{Get(object, getters)...} : Numbers{};
}

// Base is deduced apart from I, because the address of an inherited method has the type of the
// interface that declares it. Attach takes over the reference that the method handed out; a copy
// would add one that nobody releases.
template <class I, class Base, class Result>
CComPtr<Result> Take(const CComPtr<I>& object, HRESULT (STDMETHODCALLTYPE Base::*method)(Result**))
{
    CComPtr<Result> result;
    result.Attach(Get(object, method));
    return result;
}

// A success must hand out a real string even for an empty text; a null BSTR fails the test.
template <class I>
std::wstring Text(const CComPtr<I>& object, HRESULT (STDMETHODCALLTYPE I::*getter)(BSTR*))
{
    CComBSTR text;
    EXPECT_HR((object.Get()->*getter)(text.Out()), S_OK);
    EXPECT_NE(text.Get(), nullptr);
    return std::wstring(text.View());
}

Numbers Values(const CComPtr<IFmTransmitterPowerSettings>& settings)
{
    using I = IFmTransmitterPowerSettings;
    // The expected lists follow this order: the current power, the level, and that level's power.
    return Values<I>(settings, &I::get_CurrentPower, &I::get_Level, &I::get_LevelPower);
}

Numbers Values(const CComPtr<IFmTransmitterPowerSettings2>& settings)
{
    using I = IFmTransmitterPowerSettings2;
    // The current power comes first and then the powers of the levels 2 to 5, so the position in
    // the list tells the level.
    return Values<I>(settings, &I::get_CurrentPower, &I::get_PowerLevel2, &I::get_PowerLevel3, &I::get_PowerLevel4,
                     &I::get_PowerLevel5);
}

Numbers Values(const CComPtr<IFmTransmitterChipHwInfo>& chip)
{
    using I = IFmTransmitterChipHwInfo;
    return Values<I>(chip, &I::get_PartNumber, &I::get_FirmwareMajorRevision, &I::get_FirmwareMinorRevision,
                     &I::get_PatchIdHigh, &I::get_PatchIdLow, &I::get_ComponentMajorRevision,
                     &I::get_ComponentMinorRevision, &I::get_ChipRevision);
}

Numbers Values(const CComPtr<IFmTransmitterStatus>& status)
{
    using I = IFmTransmitterStatus;
    // The order is that of the getters' blocks, 8, 9 and 11, whatever the order of the sub-blocks
    // in the reply was.
    return Values<I>(status, &I::get_Block8Byte, &I::get_Block8Value, &I::get_Block9Byte1, &I::get_Block9Byte2,
                     &I::get_Block9Byte3, &I::get_Block9Value1, &I::get_Block9Value2, &I::get_Block9Value3,
                     &I::get_Block9Value4, &I::get_Block11Word, &I::get_Block11Byte);
}

using Names = std::vector<std::pair<LONG, std::wstring>>;

// The index starts at 1, as is usual for Automation collections. Item takes a reference to each
// name, which the smart pointer drops at the end of the round.
Names Entries(const CComPtr<IFmTransmitterPsNames>& names)
{
    Names entries;
    for (LONG index = 1; index <= Get(names, &IFmTransmitterPsNames::get_Count); ++index)
    {
        CComPtr<IFmTransmitterPsName> name;
        EXPECT_HR(names->get_Item(index, name.Out()), S_OK);
        entries.emplace_back(Get(name, &IFmTransmitterPsName::get_Value), Text(name, &IFmTransmitterPsName::get_Name));
    }
    return entries;
}

// Makes a call with garbage in its out argument. A success must hand something out, and a failure nothing.
template <class Result>
HRESULT Drop(auto call)
{
    // An address that can't be valid: a method that fails without clearing its output would be
    // caught by the comparison below, where a null start value would hide it.
    Result* result = reinterpret_cast<Result*>(1);
    const HRESULT hr = call(&result);
    EXPECT_EQ(result != nullptr, SUCCEEDED(hr));
    if (SUCCEEDED(hr))
    {
        // An array is no COM object and has its own way to be freed. The choice must be made while
        // compiling, since SAFEARRAY has no Release.
        if constexpr (std::is_same_v<Result, SAFEARRAY>)
            SafeArrayDestroy(result);
        else
            result->Release();
    }
    return hr;
}

// Takes the type of the result from the method's signature, so that a caller need not name it.
// Methods with more arguments use the overload above with a lambda.
template <class I, class Result>
HRESULT Drop(const CComPtr<I>& object, HRESULT (STDMETHODCALLTYPE I::*method)(Result**))
{
    return Drop<Result>([&](Result** result) { return (object.Get()->*method)(result); });
}

// Builds the text by recursion: Repeated(" 00", 2) is " 00 00", and a count of 0 ends it with an
// empty text.
std::string Repeated(const std::string& text, int count)
{
    return count == 0 ? "" : text + Repeated(text, count - 1);
}

// The names of an interface's own methods, in the order of their slots.
std::string Slots(IDispatch* object)
{
    CComPtr<ITypeInfo> info;
    EXPECT_HR(object->GetTypeInfo(0, 0, info.Out()), S_OK);
    std::string names;
    FUNCDESC* method = nullptr;
    // The first seven slots of a dual interface belong to IUnknown and IDispatch, so its own
    // methods begin at 7. The loop ends at the first index that the type information does not
    // know.
    for (UINT slot = 7; info && SUCCEEDED(info->GetFuncDesc(slot, &method)); ++slot)
    {
        CComBSTR name;
        info->GetDocumentation(method->memid, name.Out(), nullptr, nullptr, nullptr);
        names += (slot == 7 ? "" : " ") + ToNarrow(name.View());
        // The description belongs to the type information and has to be given back in each round,
        // after its member id was used.
        info->ReleaseFuncDesc(method);
    }
    return names;
}

// While it lives, COM's allocator has no memory.
class MemoryShortage final : public IMallocSpy
{
public:
    // The order matters: the spy is registered, one block is allocated and freed while PreAlloc
    // still lets the size through, and then the shortage begins. From there on PreAlloc gives 0,
    // which makes COM's allocator fail the request.
    MemoryShortage()
    {
        EXPECT_HR(CoRegisterMallocSpy(this), S_OK);
        // Wine crashes on freeing a block under a spy that has never seen an allocation.
        CoTaskMemFree(CoTaskMemAlloc(1));
        m_begun = true;
    }
    // COM must let go of the spy before the object dies, or it would call into freed storage. It
    // refuses to do so while blocks allocated under the spy are alive; the block from the
    // constructor is already freed.
    ~MemoryShortage() { EXPECT_HR(CoRevokeMallocSpy(), S_OK); }

    STDMETHODIMP QueryInterface(REFIID, void** object) override { return *object = this, S_OK; }
    // The counts are fixed, because the lifetime is that of the C++ object and not of its
    // references: Release must not delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T size) override { return m_begun ? 0 : size; }
    STDMETHODIMP_(void*) PostAlloc(void* block) override { return block; }
    STDMETHODIMP_(void*) PreFree(void* block, BOOL) override { return block; }
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    // A size of 0 fails a reallocation too, whether the shortage has begun or not.
    STDMETHODIMP_(SIZE_T) PreRealloc(void*, SIZE_T, void**, BOOL) override { return 0; }
    STDMETHODIMP_(void*) PostRealloc(void* block, BOOL) override { return block; }
    STDMETHODIMP_(void*) PreGetSize(void* block, BOOL) override { return block; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T size, BOOL) override { return size; }
    STDMETHODIMP_(void*) PreDidAlloc(void* block, BOOL) override { return block; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int answer) override { return answer; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

private:
    bool m_begun = false;
};

class FmTransmitterTest : public ComponentTest
{
protected:
    using Call = std::function<HRESULT()>;

    // One call with its one exchange. The name serves both as the scope text and as the trace that
    // is expected; where two entries have the same name, they differ in their arguments.
    struct Method
    {
        std::string name;
        Call call;
        std::string request;
        std::string reply;
        Texts inner = {}; // the internal operations that are traced
    };

    // The 8000 can be told from the 5000 that the stream has by itself, which is what
    // ExpectOriginalTimeout relies on.
    FmTransmitterTest() { host.SetConfiguration(kTimeoutKey, "8000"); }

    void UseApe() { host.SetConfiguration(kServerTypeKey, "ApeTest"); }

    // A template, because each version of the interface is to be called through its own slots. The
    // lambdas hold copies of the smart pointer, so the table keeps the transmitter alive as long
    // as it exists.
    template <class I>
    std::vector<Method> ModemOnlyMethods(const CComPtr<I>& tx)
    {
        // Covers the three ways in which a name fills its eight bytes: AB is padded with zeros,
        // CDEFGHIJK loses its K, and a null name becomes eight zeros.
        const auto setPsNames = [tx] {
            const auto names = Take(tx, &I::CreatePsNames);
            names->AddName(1, CComBSTR(L"AB").Get());
            names->AddName(2, CComBSTR(L"CDEFGHIJK").Get());
            names->AddName(3, nullptr);
            return tx->SetPsNames(names.Get());
        };
        // The flag is 1, which is not VARIANT_TRUE (-1), and goes out as 00; another test sends
        // VARIANT_TRUE and expects 01.
        const auto scan = [tx] { return Drop<SAFEARRAY>([&](auto out) { return tx->ScanFreeChannels(3, 1, out); }); };
        // Details that are easy to break: SetVolumeLevel(3, 7) sends its second argument first, as
        // 07 03. RunRegionChangeTest sends 01 for VARIANT_TRUE alone, so a flag of 1 goes out as
        // 00. SetRadioText sends the length 2 and fills the text up to 64 bytes before its number
        // follows. Some calls are acknowledged with 15 and the request's id, others answered with
        // a reply of their own, such as 50.
        std::vector<Method> methods{
            {"RunAudioConnectedTest", [tx] { return tx->RunAudioConnectedTest(2, 1000); },
             "4F 03 01 0F 08 02 00 03 E8 00 00", "50"},
            {"StartAudioTone", [tx] { return tx->StartAudioTone(100, 0, 0x01020304, LONG_MAX); },
             "51 64 00 00 00 00 00 01 02 03 04 7F FF FF FF", "15 51"},
            {"StopAudioTone", [tx] { return tx->StopAudioTone(); }, "52", "15 52"},
            {"SetAudioMode", [tx] { return tx->SetAudioMode(9); }, "47 09 00", "15 47"},
            {"SetVolumeLevel", [tx] { return tx->SetVolumeLevel(3, 7); }, "4C 07 03", "15 4C"},
            {"GetStatus", [tx] { return Drop(tx, &I::GetStatus); }, kReadStatus, kFullStatus},
            {"SetPsNames", setPsNames,
             "49 00 03  0A 0C 00 01 41 42 00 00 00 00 00 00  0A 0C 00 02 43 44 45 46 47 48 49 4A"
             "  0A 0C 00 03 00 00 00 00 00 00 00 00",
             "15 49"},
            {"ScanFreeChannels", scan, "38 03 00", "3A 00 00"},
            {"SetFrequency", [tx] { return tx->SetFrequency(98500); }, "34 00 00 00 01 80 C4", "15 34"},
            {"SetRadioText", [tx] { return tx->SetRadioText(5, CComBSTR(L"Hi").Get()); },
             "4A 00 02 48 69" + Repeated(" 00", 62) + " 00 05 00 00", "15 4A"},
            {"StartAudioDspToneGenerationTest", [tx] { return tx->StartAudioDspToneGenerationTest(1, 440); },
             "4F 01 01 0C 08 00 01 00 00 01 B8", "50 00 00"},
            {"StopAudioDspToneGenerationTest", [tx] { return tx->StopAudioDspToneGenerationTest(); }, "4F 02 00",
             "15 4F"},
            {"RunRegionChangeTest", [tx] { return tx->RunRegionChangeTest(VARIANT_TRUE, 1, 3); },
             "4F 05 01 11 08 01 00 00 00 00 03", "50"},
            {"RunRegionChangeTest", [tx] { return tx->RunRegionChangeTest(1, VARIANT_TRUE, -1); },
             "4F 05 01 11 08 00 01 FF FF FF FF", "50"},
        };
        // The first version has no such method, so the entry must not even be compiled for it.
        if constexpr (!std::is_same_v<I, IFmTransmitter>)
            methods.push_back({"RunRdsTest", [tx] { return Rds(tx); }, kRdsTest, kFullRds});
        if constexpr (std::is_same_v<I, IFmTransmitter3>)
        {
            // The flag chooses between two test commands, 06 and 07, and here too 1 does not count
            // as true.
            methods.push_back({"SetChirp", [tx] { return tx->SetChirp(VARIANT_TRUE); }, "4F 06 00", "50 00 00"});
            methods.push_back({"SetChirp", [tx] { return tx->SetChirp(1); }, "4F 07 00", "50 00 00"});
        }
        return methods;
    }

    // Adds the methods that the application processor offers as well. They are kept apart because
    // the test of refusals runs the other table and expects each of its entries to be refused
    // there.
    template <class I>
    std::vector<Method> ModemMethods(const CComPtr<I>& tx)
    {
        auto methods = ModemOnlyMethods(tx);
        // The modem gets a level as the client gives it, 6 as 06, whereas the application
        // processor gets it less one. SetPowerLevel and WritePowerLevel share the request 53 and
        // the inner operation, and differ in the sub-block, 0D or 0E.
        methods.insert(
            methods.end(),
            {
                {"Activate", [tx] { return tx->Activate(1000); }, "31 00 00 00 00 03 E8", "15 31", {"ControlCmxRadio"}},
                {"Deactivate", [tx] { return tx->Deactivate(); }, "32 00 00", "15 32", {"ControlCmxRadio"}},
                {"SetPowerLevel",
                 [tx] { return tx->SetPowerLevel(200); },
                 "53 00 01 0D 08 00 00 00 00 00 C8",
                 "15 53",
                 {"SetCmxPower"}},
                {"WritePowerLevel",
                 [tx] { return tx->WritePowerLevel(300, 6); },
                 "53 00 01 0E 08 06 00 00 00 01 2C",
                 "15 53",
                 {"SetCmxPower"}},
                {"ReadPowerLevelSettings", [tx] { return Drop(tx, &I::ReadPowerLevelSettings); }, "54",
                 "55 00 01 0D 08 00 00 00 00 00 C8"},
                {"RunAntennaTuneTest", [tx] { return Tune(tx); }, "4F 04 00", "50 00 01 10 04 01 2C"},
            });
        if constexpr (std::is_same_v<I, IFmTransmitter3>)
            methods.push_back({"ReadHwInfo", [tx] { return Drop(tx, &I::ReadHwInfo); }, "61 00 00",
                               "62 01 02 03 04 05 06 07 08 00 00"});
        return methods;
    }

    // Those with one exchange.
    template <class I>
    std::vector<Method> ApeMethods(const CComPtr<I>& tx)
    {
        // Reading the power settings takes two exchanges on this path and so does not fit an
        // entry; it has tests of its own. The level 5 is sent as 04, and -2 goes out as a 32-bit
        // number, FF FF FF FE.
        std::vector<Method> methods{
            {"Activate",
             [tx] { return tx->Activate(1000); },
             "6E 02 01 91 08 00 00 00 00 03 E8",
             "6F 00 00",
             {"ControlSosRadio"}},
            {"Deactivate", [tx] { return tx->Deactivate(); }, "6E 03 00", "6F 00 00", {"ControlSosRadio"}},
            {"SetPowerLevel",
             [tx] { return tx->SetPowerLevel(-2); },
             "6E 05 01 92 08 00 00 FF FF FF FE",
             "6F 00 00",
             {"SetSosPower"}},
            {"WritePowerLevel",
             [tx] { return tx->WritePowerLevel(300, 5); },
             "6E 07 01 92 08 04 00 00 00 01 2C",
             "6F 00 00",
             {"SetSosPower"}},
            {"RunAntennaTuneTest",
             [tx] { return Tune(tx); },
             "6E 04 00",
             "6F 00 01 93 04 01 2C",
             {"RunSosAntennaTuneTest"}},
        };
        if constexpr (std::is_same_v<I, IFmTransmitter3>)
            methods.push_back({"ReadHwInfo",
                               [tx] { return Drop(tx, &I::ReadHwInfo); },
                               "6E 09 00",
                               "6F 00 01  94 0C 01 02 03 04 05 06 07 08 00 00",
                               {"ReadSosHwInfo"}});
        return methods;
    }

    // 65535 and 100 are the upper limits of the arguments, and match the request in kRdsTest.
    static HRESULT Rds(const auto& tx)
    {
        return Drop<IFmTransmitterRdsInfos>([&](auto out) { return tx->RunRdsTest(65535, 100, out); });
    }

    // The tuning is an unsigned number of 16 bits, so -1 can't be a real result. It must survive a
    // failure and be replaced on a success.
    static HRESULT Tune(const auto& tx)
    {
        LONG tuning = -1;
        const HRESULT hr = tx->RunAntennaTuneTest(&tuning);
        EXPECT_EQ(tuning == -1, FAILED(hr));
        return hr;
    }

    // The order is fixed: the method, then the reading of the configuration, then the inner
    // operations, each with the class name before it.
    void ExpectTraces(const std::string& method, const Texts& inner)
    {
        Texts expected{"CFmTransmitter::" + method, "CFmTransmitter::ReadRvtApiConfiguration"};
        for (const std::string& name : inner)
            expected.push_back("CFmTransmitter::" + name);
        EXPECT_EQ(TakeTraces(), expected);
    }

    void ExpectSuccess(BYTE resource, const std::vector<Method>& methods)
    {
        for (const Method& method : methods)
        {
            SCOPED_TRACE(method.name);
            // The scan has a time-out of its own that goes before the configured one.
            const DWORD timeout = method.name == "ScanFreeChannels" ? 30000 : 8000;
            phone.Expect(resource, method.request).Within(timeout).Reply(method.reply);
            EXPECT_HR(method.call(), S_OK);
            ExpectTraces(method.name, method.inner);
        }
    }

    // The error is logged once, and shows the exchange if there is a server to name.
    void ExpectReported(HRESULT hr, Hr code, const char* server = nullptr, std::string_view reply = {})
    {
        EXPECT_HR(hr, code);
        // Pass no server where the error is found without an exchange to show, as with a refused
        // argument.
        server ? ExpectErrorShowsExchange(server, reply) : ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }

    // The call comes as a function, since the reply has to be scripted before it is made. With a
    // null server the reply is still sent, but the error text must not show it.
    void ExpectRejected(const Call& call, const std::string& reply, Hr code, const char* server = kRadioServer)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Reply(reply);
        ExpectReported(call(), code, server, reply);
    }

    // Without the key, a call runs under whatever time-out the stream was left with.
    void ExpectOriginalTimeout()
    {
        host.RemoveConfiguration(kTimeoutKey);
        // The phone gives no answer, so the call fails, and its result is ignored: what is checked
        // is the 5000. Deactivate is used because it exists on both paths. The key is put back for
        // the rest of the test.
        phone.ExpectAny().Within(5000);
        v1->Deactivate();
        host.SetConfiguration(kTimeoutKey, "8000");
    }

    // The component asks for the current power first and for the levels second. The first time-out
    // is a parameter because the versions of the interface differ in it; the second request runs
    // under the configured one.
    void ExpectApePower(const char* current, const char* levels, DWORD firstTimeout)
    {
        phone.Expect(0x58, "6E 06 00").Within(firstTimeout).Reply(current);
        phone.Expect(0x58, "6E 08 00").Within(8000).Reply(levels);
    }

    // Three views of one object: they share its stream, its configuration and its log, and it
    // lives until the last of them is released.
    CComPtr<IFmTransmitter> v1 = host.Create<IFmTransmitter>(CLSID_FmTransmitter);
    CComPtr<IFmTransmitter2> v2 = v1.Query<IFmTransmitter2>();
    CComPtr<IFmTransmitter3> v3 = v1.Query<IFmTransmitter3>();

    // These reach the interfaces through the fixture at the time of the call, and so must not be
    // used once the pointers have been released.
    const Call status1 = [this] { return Drop(v1, &IFmTransmitter::GetStatus); };
    const Call status3 = [this] { return Drop(v3, &IFmTransmitter3::GetStatus); };
    const Call power1 = [this] { return Drop(v1, &IFmTransmitter::ReadPowerLevelSettings); };
    const Call power2 = [this] { return Drop(v2, &IFmTransmitter2::ReadPowerLevelSettings); };
    const Call tune = [this] { return Tune(v1); };
    const Call rds = [this] { return Rds(v2); };
    const Call scan = [this] { return Drop<SAFEARRAY>([&](auto out) { return v1->ScanFreeChannels(1, 0, out); }); };
};

TEST_F(FmTransmitterTest, OffersItsInterfacesWithEveryMethodInItsSlot)
{
    ExpectDualInterfaces(v1.Get(), {IID_IFmTransmitter, IID_IFmTransmitter2, IID_IFmTransmitter3});
    ExpectConnectionPoint(v1.Get(), DIID_IFmTransmitterEvents);

    // Clients that are compiled against an interface call by slot number, so a later version may
    // add methods at the end but must not move one.
    const std::string common =
        "Activate Deactivate SetPowerLevel WritePowerLevel ReadPowerLevelSettings RunAudioConnectedTest StartAudioTone "
        "StopAudioTone SetAudioMode SetVolumeLevel GetStatus SetPsNames ScanFreeChannels SetFrequency SetRadioText "
        "CreatePsNames StartAudioDspToneGenerationTest StopAudioDspToneGenerationTest RunRegionChangeTest "
        "RunAntennaTuneTest";
    EXPECT_EQ(Slots(v1.Get()), common);
    EXPECT_EQ(Slots(v2.Get()), common + " RunRdsTest");
    EXPECT_EQ(Slots(v3.Get()), common + " RunRdsTest ReadHwInfo SetChirp");
}

TEST_F(FmTransmitterTest, EveryMethodSpeaksToTheModem)
{
    // The lower-case text is not the one that chooses the application processor, so the modem has
    // to answer here.
    host.SetConfiguration(kServerTypeKey, "apetest");
    ExpectSuccess(0x3E, ModemMethods(v1));
    ExpectSuccess(0x3E, ModemMethods(v2));
    ExpectSuccess(0x3E, ModemMethods(v3));
    ExpectOriginalTimeout();
    // The tables of three versions went through one registration, under the name of the one class.
    EXPECT_EQ(phone.Clients(), Texts{"class CFmTransmitter"});
}

TEST_F(FmTransmitterTest, TheMethodsOfBothPathsSpeakToTheApplicationProcessor)
{
    UseApe();
    ExpectSuccess(0x58, ApeMethods(v1));
    ExpectSuccess(0x58, ApeMethods(v2));
    ExpectSuccess(0x58, ApeMethods(v3));
    ExpectOriginalTimeout();
}

TEST_F(FmTransmitterTest, TheOtherMethodsAreRefusedThereBeforeTheirArgumentsAreChecked)
{
    UseApe();
    // The table's replies are not scripted, so a method that sent its request would not end with
    // this code.
    for (const Method& method : ModemOnlyMethods(v3))
    {
        SCOPED_TRACE(method.name);
        ExpectReported(method.call(), 0x840f151c);
    }
    // On the modem, 101 and the null pointer would each be refused with another code. Here the
    // server's refusal has to win.
    ExpectReported(v3->StartAudioTone(101, 0, 0, 0), 0x840f151c);
    ExpectReported(v3->RunRdsTest(0, 0, nullptr), 0x840f151c);
    ExpectOriginalTimeout();
}

TEST_F(FmTransmitterTest, AHealthyPhonePassesEveryMethodAndKeepsItsPowerLevels)
{
    // With no script to follow, the simulated phone answers from its own state, and the calls
    // build on one another.
    phone.SetStrict(false);
    for (const Method& method : ModemMethods(v3))
        EXPECT_HR(method.call(), S_OK) << method.name;
    // The 200 was set by SetPowerLevel from the table. The level 2 with the power 100 is the first
    // that the phone lists.
    EXPECT_EQ(Values(Take(v1, &IFmTransmitter::ReadPowerLevelSettings)), (Numbers{200, 2, 100}));
    UseApe();
    for (const Method& method : ApeMethods(v3))
        EXPECT_HR(method.call(), S_OK) << method.name;
    // SetPowerLevel(-2) left the current power and WritePowerLevel(300, 5) the last number; the
    // three between are values the table did not write.
    EXPECT_EQ(Values(Take(v3, &IFmTransmitter3::ReadPowerLevelSettings)), (Numbers{-2, 100, 105, 110, 300}));
}

TEST_F(FmTransmitterTest, ASilentPhoneFailsEveryMethodAndLeavesNoTimeoutBehind)
{
    // The check of the time-out follows each failure, so a method that does not restore it is
    // found by name of its round and does not disturb the next one.
    const auto expectFailure = [&](const Call& call) {
        phone.ExpectAny();
        EXPECT_TRUE(FAILED(call()));
        ExpectOriginalTimeout();
    };
    for (const Method& method : ModemMethods(v3))
        expectFailure(method.call);
    expectFailure(power1);
    UseApe();
    for (const Method& method : ApeMethods(v3))
        expectFailure(method.call);
    expectFailure(power1);
    // Silence is an error of the exchange, which the caller gets as a code but the component does
    // not log.
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

TEST_F(FmTransmitterTest, AnUnwiredObjectOnlyMakesAListOfNames)
{
    const auto unwired = CreateUnwired<IFmTransmitter3>(CLSID_FmTransmitter);
    for (const Method& method : ModemMethods(unwired))
        EXPECT_HR(method.call(), 0x840e0005) << method.name;
    // A list of names needs neither the host nor the phone, so it can be made and read without
    // wiring.
    EXPECT_EQ(Entries(Take(unwired, &IFmTransmitter3::CreatePsNames)), Names{});
}

TEST_F(FmTransmitterTest, RefusesBadArgumentsWithoutSending)
{
    // Each row has one number out of range: a level above 100 or below 0, or a negative number in
    // one of the other places. The table of methods has the accepted extremes, 100 and LONG_MAX.
    for (const auto& [level, a, b, c] :
         {std::array{101, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}})
        ExpectReported(v1->StartAudioTone(level, a, b, c), 0x840f150e);
    CComPtr<IFmTransmitterRdsInfos> results;
    for (const auto& [a, b] : {std::array{65536, 0}, {-1, 0}, {0, 101}, {0, -1}})
        ExpectReported(v2->RunRdsTest(a, b, results.Out()), 0x840f150e);
    // The modem path has a code of its own for the level 5, apart from the one for numbers out of
    // range.
    ExpectReported(v1->WritePowerLevel(300, 5), 0x840f151d);
    // 256 and 261 would become 0 and 5 if they were cut to a byte.
    for (const LONG level : {-1, 256, 261})
        ExpectReported(v1->WritePowerLevel(300, level), 0x840f150e);
    ExpectReported(v1->SetPsNames(nullptr), 0x840f150d);
    ExpectReported(v1->CreatePsNames(nullptr), 0x840f150d);
    ExpectReported(v1->ScanFreeChannels(1, 0, nullptr), 0x840f150d);
    // The pointer is checked before the numbers: -1 alone would have given 0x840f150e.
    ExpectReported(v2->RunRdsTest(-1, 0, nullptr), 0x840f150d);
    // GetStatus answers a null pointer with the standard E_POINTER, not with the component's code
    // as its neighbours do.
    EXPECT_HR(v1->GetStatus(nullptr), E_POINTER);

    // For these methods a null pointer has the same code on both paths. After the loop the
    // application processor stays chosen, which the levels below rely on.
    for (const char* serverType : {"Radio", "ApeTest"})
    {
        host.SetConfiguration(kServerTypeKey, serverType);
        ExpectReported(v1->RunAntennaTuneTest(nullptr), 0x840f150d);
        ExpectReported(v1->ReadPowerLevelSettings(nullptr), 0x840f150d);
        ExpectReported(v2->ReadPowerLevelSettings(nullptr), 0x840f150d);
        ExpectReported(v3->ReadHwInfo(nullptr), 0x840f150d);
    }
    // The phone counts its levels from 0: the text must show the client's level less one, not a byte wrapped round.
    const struct
    {
        LONG level;
        const char* value;
    } refusals[] = {{0, "-1"}, {257, "256"}, {LONG_MIN, "-2147483649"}};
    // LONG_MIN less one does not fit a LONG, so the subtraction has to be made in a wider type for
    // the text to show -2147483649.
    for (const auto& [level, value] : refusals)
    {
        EXPECT_HR(v1->WritePowerLevel(300, level), 0x84030024);
        EXPECT_EQ(TakeErrorText(),
                  std::string("CFmTransmitter::WritePowerLevel(): the level, from 1 to 256, is sent less "
                              "one: the value ") +
                      value + " does not fit an unsigned field of 8 bits.")
            << level;
    }
}

TEST_F(FmTransmitterTest, OnlyAUserWithTheRightWritesThePowerOfALevel)
{
    // What differs between the paths for the same two calls. The level 3 is 03 for the modem and
    // 02 for the application processor.
    const struct
    {
        const char* serverType;
        BYTE resource;
        const char* write;
        const char* acknowledgement;
        LONG refusedLevel; // by the path itself, once the user may write
        const char* setPower;
    } paths[] = {
        {"Radio", 0x3E, "53 00 01 0E 08 03 00 00 00 01 2C", "15 53", 5, "53 00 01 0D 08 00 00 00 00 00 C8"},
        {"ApeTest", 0x58, "6E 07 01 92 08 02 00 00 00 01 2C", "6F 00 00", 0, "6E 05 01 92 08 00 00 00 00 00 C8"},
    };
    for (const auto& [serverType, resource, write, acknowledgement, refusedLevel, setPower] : paths)
    {
        SCOPED_TRACE(serverType);
        host.SetConfiguration(kServerTypeKey, serverType);
        host.calls.Fail("Check", S_OK);
        // The count runs on through both rounds, so each round compares with its own start.
        const int asked = host.calls.Count("Check");
        phone.Expect(resource, write).Within(8000).Reply(acknowledgement);
        EXPECT_HR(v1->WritePowerLevel(300, 3), S_OK);
        EXPECT_EQ(host.calls.Count("Check"), asked + 1);

        host.calls.Fail("Check", E_ACCESSDENIED);
        EXPECT_HR(v1->WritePowerLevel(300, 3), E_ACCESSDENIED);
        // The path itself would refuse this level with another code. Getting the host's denial
        // shows that the right is checked before the level.
        EXPECT_HR(v1->WritePowerLevel(300, refusedLevel), E_ACCESSDENIED);
        EXPECT_TRUE(TakeLoggedErrors().empty());
        // The current power only drives the transmitter, and is no setting that the phone keeps.
        phone.Expect(resource, setPower).Within(8000).Reply(acknowledgement);
        // The host still denies the right at this point, and the call passes all the same.
        EXPECT_HR(v1->SetPowerLevel(200), S_OK);
    }
}

TEST_F(FmTransmitterTest, EachStatusOfTheModemHasItsCode)
{
    // The position is the phone's status and the byte is the end of the code: status 1 has 0x0F
    // and gives 0x840f150f, status 5 has 06 and gives 0x840f1506.
    const sim::Bytes codes =
        sim::FromHex("00 0F 10 11 12 06 07 13 01 08 09 14 15 02 03 04 05 0A 0A 16 17 18 00 19 10 0B");
    for (BYTE status = 0; status < codes.size(); ++status)
    {
        ExpectRejected([&] { return v1->Deactivate(); }, sim::ToHex(sim::Bytes{0x16, 0x32, status}),
                       0x840f1500 + codes[status]);
    }
    // 0xC8 = 200 lies past the end of the table and gets a general code.
    ExpectRejected([&] { return v1->StopAudioDspToneGenerationTest(); }, "16 4F C8", 0x840f150b);
    // The table holds for the test commands too: 5 gives the same code as it does for Deactivate.
    ExpectRejected(tune, "16 4F 05", 0x840f1506);
}

TEST_F(FmTransmitterTest, ACommandPassesOnlyOnItsOwnAcknowledgement)
{
    // Deactivate has the id 32. The replies are too short, name another request, lack the status
    // of a failure, or are of another kind; the last is a common reply of the phone.
    for (const char* reply : {"", "15", "15 31", "16 31 05", "16 32", "50 32 00", "F0 14 32"})
        ExpectRejected([&] { return v1->Deactivate(); }, reply, 0x840f150c);

    // Other methods that send 4F pass on the reply 15 4F. SetChirp does not, and needs the test
    // reply 50.
    phone.Expect(0x3E, "4F 07 00").Reply("15 4F 00");
    EXPECT_HR(v3->SetChirp(VARIANT_FALSE), 0x84030013);
}

TEST_F(FmTransmitterTest, AnAcknowledgementIsNoSubstituteForData)
{
    // Each reply acknowledges the right request, but the caller would be left without the data
    // that it asked for.
    const std::pair<Call, const char*> cases[] = {{status1, "15 4D"}, {status3, "15 4D"}, {power1, "15 54"},
                                                  {power2, "15 54"},  {tune, "15 4F"},    {rds, "15 58"},
                                                  {scan, "15 38"}};
    for (const auto& [call, reply] : cases)
        ExpectRejected(call, reply, 0x840f150c);
}

TEST_F(FmTransmitterTest, NoValueIsMadeUpForAReplyThatEndsEarly)
{
    // Each reply is valid as a whole and ends with a byte that is needed, so that cutting off even
    // the last one has to be noticed. Sub-blocks appear in both orders where the order could hide
    // a missing end.
    const std::pair<Call, const char*> cases[] = {
        {scan, "3A 00 02  00 00 03 6B  00 00 04 37"},
        {tune, "50 00 01  10 04 01 2C"},
        {status1, "4E 00 02  0A 04 00 00  08 08 01 00 00 00 03 E8"},
        {status1, "4E 00 01  09 18 02 03 04 00 00 00  00 00 00 05  00 00 00 06  00 00 00 07  00 00 00 08"},
        {status1, "4E 00 01  0B 14 00 09 00 00 0A 01  0A 0C 00 01 41 42 00 00 00 00 00 00"},
        {status3, "4E 00 01  1A 06 03 4F 4B 21"},
        {power1, "55 00 02  0D 08 00 00 00 00 00 C8  0E 08 03 00 00 00 00 64"},
        {power1, "55 00 02  0E 08 03 00 00 00 00 64  0D 08 00 00 00 00 00 C8"},
        {power2, "55 00 02  0D 08 00 00 00 00 00 C8  0E 08 03 00 00 00 00 64"},
        {rds, "59 00 02  15 04 00 07  12 08 00 00 00 00 01 00"},
        {rds, "59 00 01  18 04 00 07"},
        {rds, "59 00 01  14 0C 00 00 41 42 00 00 00 00 00 00"},
        {rds, "59 00 01  19 04 00 01"},
    };
    for (const auto& [call, whole] : cases)
    {
        phone.ExpectAny().Reply(whole);
        // The whole reply must pass first; otherwise the cut ones might be refused for some other
        // reason.
        EXPECT_HR(call(), S_OK) << whole;
        const sim::Bytes reply = sim::FromHex(whole);
        // Tries every length from one byte up to one short of the whole.
        for (std::size_t size = 1; size < reply.size(); ++size)
            ExpectRejected(call, sim::ToHex(std::span(reply).first(size)), 0x840f150c);
    }
}

TEST_F(FmTransmitterTest, RejectsDataThatItCannotUse)
{
    // The reply is well formed but empty, and the error text is expected without the exchange.
    ExpectRejected(status1, "4E 00 00", 0x840f150b, nullptr);
    ExpectRejected(tune, "50 00 00", 0x840f1503, nullptr);
    // Two tunings are refused just like none: the modem path wants exactly one.
    ExpectRejected(tune, "50 00 02  10 04 01 2C  10 04 01 2C", 0x840f1503, nullptr);
    ExpectRejected(power1, "55 00 00", 0x840f1503, nullptr);
    // Each value comes from the sub-block that carries it, never from padding or from another kind of sub-block.
    for (const char* reply : {"55 00 01  0E 08 03 00 00 00 00 64  00 00 00 00 00 00 00 00",
                              "55 00 02  0D 08 00 00 00 00 00 C8  0D 08 00 00 00 00 00 64",
                              "55 00 02  0C 08 03 00 00 00 00 64  0E 08 03 00 00 00 00 64",
                              "55 00 02  0D 08 00 00 00 00 00 C8  0C 08 03 00 00 00 00 64"})
        ExpectRejected(power1, reply, 0x840f150c);
    // Nor from past the length of its sub-block.
    for (const char* reply :
         {"55 00 01  0D 04 00 00 00 00 00 C8", "55 00 02  0D 08 00 00 00 00 00 C8  0E 04 03 00 00 00 00 64"})
    {
        // The length 4 ends a sub-block before its value, though the bytes that follow would read
        // as 200 or 100. Both versions of the call have to respect it.
        ExpectRejected(power1, reply, 0x840f150c);
        ExpectRejected(power2, reply, 0x840f150c);
    }
    // A sub-block must hold its own header and fields: a length of 0 would be read again for each count.
    for (const char* reply : {"4E 00 03  0B 00 00 09 00 00 0A 01  0A 0C 00 01 41 42 00 00 00 00 00 00",
                              "4E 00 02  0A 01 08 08 01 00 00 00 03 E8", "4E 00 02  08 04 01 00  0A 04 00 07",
                              "4E 00 02  0B 14 00 09 00 00 0A 02  0A 0C 00 01 41 42 00 00 00 00 00 00"
                              "  0A 0C 00 02 43 44 00 00 00 00 00 00"})
        ExpectRejected(status1, reply, 0x840f150c);
    // The sub-block is 4 bytes long, which leaves room for one character after the text length 3.
    // The other two lie in the bytes of the next sub-block.
    ExpectRejected(status3, "4E 00 02  1A 04 03 4F  4B 21 00 00", 0x840f150c);
    // The same empty reply gives this version the same code as the first one, but with the
    // exchange in the error text.
    ExpectRejected(power2, "55 00 00", 0x840f1503);
    // The levels of this version run from 2 to 5, so 1 and 6 have no place in its result.
    ExpectRejected(power2, "55 00 01  0E 08 01 00 00 00 00 64", 0x840f150c);
    ExpectRejected(power2, "55 00 01  0E 08 06 00 00 00 00 64", 0x840f150c);
    ExpectRejected(power2, "55 00 01  0C 08 03 00 00 00 00 64", 0x840f150c);
    // The level is valid, but the modem has to give the current power as well.
    ExpectRejected(power2, "55 00 01  0E 08 03 00 00 00 00 64", 0x840f150c);
    ExpectRejected(rds, "59 00 00", 0x840f1503);
    // The last sub-block carries the outcome of the test: with 01 02 it failed, where 00 01
    // passes. The 7 received before it does not save the call.
    ExpectRejected(rds, "59 00 02  15 04 00 07  19 04 01 02", 0x840f151a);
    // One sub-block of an unknown kind is worse than a normal failure: nothing in the reply can be
    // used, and the code is the one for a bad reply.
    ExpectRejected(rds, "59 00 01  1A 04 00 01", 0x840f150c);
}

TEST_F(FmTransmitterTest, FailuresOfTheApplicationProcessor)
{
    UseApe();
    // On this path a status other than 0 gives one code for all these methods, unlike the modem's
    // table of codes.
    for (const Method& method : ApeMethods(v3))
        ExpectRejected(method.call, "6F 01 00", 0x840f151b, kApeServer);
    ExpectRejected(tune, "6F 00 00", 0x840f1503, kApeServer);
    for (const Call& power : {power1, power2})
    {
        ExpectRejected(power, "6F 01 00", 0x840f151b, kApeServer);
        // An empty reply to the first request is accepted, so the call goes on to the second,
        // whose failure is then the one reported.
        phone.ExpectAny().Reply("6F 00 00");
        ExpectRejected(power, "6F 02 00", 0x840f151b, kApeServer);
    }
    // The phone counts from 0: its levels 0 and 5 are the client's 1 and 6, just outside the 2 to
    // 5 that the result can hold.
    for (const char* reply : {"6F 00 01  92 08 00 00 00 00 00 64", "6F 00 01  92 08 05 00 00 00 00 64"})
    {
        phone.ExpectAny().Reply("6F 00 00");
        ExpectRejected(power2, reply, 0x840f150c, kApeServer);
    }
    phone.ExpectAny().Reply("F0 14 6E 00 00 00 00");
    EXPECT_HR(v1->Deactivate(), 0x8403002d);
    // A reply without its status must fail too; the exact code is left open.
    phone.ExpectAny().Reply("6F");
    EXPECT_TRUE(FAILED(v1->Deactivate()));
    ExpectOriginalTimeout();
}

// Cut to its field, each would reach the phone as another number.
TEST_F(FmTransmitterTest, RefusesANumberThatDoesNotFitItsFieldBeforeSendingAnything)
{
    const auto names = Take(v1, &IFmTransmitter::CreatePsNames);
    // The list takes the number as it is; it is SetPsNames that has to refuse it, when it builds
    // the request.
    names->AddName(0x102, CComBSTR(L"AB").Get());
    // For example, 0x109 would reach the phone as the mode 9, 0x103E8 in a field of 16 bits as
    // 1000, and the text number 256 as 0.
    const std::vector<std::function<HRESULT()>> calls{
        [&] { return v1->SetAudioMode(0x109); },
        [&] { return v1->SetAudioMode(-1); },
        [&] { return v1->SetVolumeLevel(0x103, 7); },
        [&] { return v1->SetVolumeLevel(3, -1); },
        [&] { return v1->SetRadioText(256, CComBSTR(L"Hi").Get()); },
        [&] { return Drop<SAFEARRAY>([&](auto out) { return v1->ScanFreeChannels(-1, 1, out); }); },
        [&] { return v1->RunAudioConnectedTest(0x102, 1000); },
        [&] { return v1->RunAudioConnectedTest(2, 0x103E8); },
        [&] { return v1->RunAudioConnectedTest(2, -1); },
        [&] { return v1->StartAudioDspToneGenerationTest(0x101, 440); },
        [&] { return v1->SetPsNames(names.Get()); },
    };
    // No exchange is scripted or shown, so the check comes before the sending.
    for (const auto& call : calls)
        ExpectReported(call(), 0x840f150e);
}

TEST_F(FmTransmitterTest, TheRadioTextIsCutAndMayBeNull)
{
    // Of 300 characters, 64 = 0x40 are sent, and the length byte has the cut length. 255 is the
    // largest number that fits the field behind the text.
    phone.Expect(0x3E, "4A 00 40" + Repeated(" 78", 64) + " 00 FF 00 00").Reply("15 4A");
    EXPECT_HR(v1->SetRadioText(255, CComBSTR(std::wstring(300, L'x')).Get()), S_OK);

    // A null text counts as length 0. The 68 zeros are the 64 bytes of text and the 4 bytes after
    // it, in which the number 0 stands.
    phone.Expect(0x3E, "4A 00 00" + Repeated(" 00", 68)).Reply("15 4A");
    EXPECT_HR(v1->SetRadioText(0, nullptr), S_OK);
}

TEST_F(FmTransmitterTest, SendsNoMoreNamesThanTheCountByteHolds)
{
    const auto names = Take(v1, &IFmTransmitter::CreatePsNames);
    EXPECT_EQ(TakeTraces(), Texts{});
    // An empty list is valid and is sent with the count 0.
    phone.Expect(0x3E, "49 00 00").Reply("15 49");
    EXPECT_HR(v1->SetPsNames(names.Get()), S_OK);

    const CComBSTR name(L"ABCDEFGHIJKL");
    for (int count = 0; count < 255; ++count)
        ASSERT_HR(names->AddName(7, name.Get()), S_OK);
    // The list keeps the twelve characters; they are cut to eight in the request alone, so a
    // client reads back what it wrote.
    EXPECT_EQ(Entries(names), Names(255, {7, L"ABCDEFGHIJKL"}));
    phone.Expect(0x3E, "49 00 FF" + Repeated(" 0A 0C 00 07 41 42 43 44 45 46 47 48", 255)).Reply("15 49");
    EXPECT_HR(v1->SetPsNames(names.Get()), S_OK);

    // The list itself has no such limit. With 256 names the count byte would wrap to 0, so the
    // refusal comes on sending.
    ASSERT_HR(names->AddName(7, name.Get()), S_OK);
    ExpectReported(v1->SetPsNames(names.Get()), 0x840f150e);
}

TEST_F(FmTransmitterTest, TheScanGivesAnArrayOfChannels)
{
    phone.Expect(0x3E, "38 05 01").Reply("3A 00 02  00 00 03 6B  00 01 04 37");
    SAFEARRAY* channels = nullptr;
    ASSERT_HR(v1->ScanFreeChannels(5, VARIANT_TRUE, &channels), S_OK);

    // The type of the elements, the single dimension and the lower bound 0 are part of what a
    // client relies on, as well as the values.
    VARTYPE type = VT_EMPTY;
    SafeArrayGetVartype(channels, &type);
    EXPECT_EQ(type, VT_INT);
    EXPECT_EQ(channels->cDims, 1);
    EXPECT_EQ(channels->rgsabound[0].lLbound, 0);
    const auto* first = static_cast<const INT*>(channels->pvData);
    // 0x36B is 875. The second channel needs more than 16 bits, so a narrower element would show.
    EXPECT_EQ(Numbers(first, first + channels->rgsabound[0].cElements), (Numbers{875, 0x10437}));
    SafeArrayDestroy(channels);
}

TEST_F(FmTransmitterTest, TheScanFailsWhenItsArrayCannotBeMade)
{
    std::optional<MemoryShortage> shortage;
    // The shortage starts after the reply, so that the exchange itself still has memory and the
    // array is the first thing to fail.
    phone.ExpectAny().Reply("3A 00 01  00 00 03 6B").Then([&](sim::Conversation&) { shortage.emplace(); });
    const HRESULT hr = scan();
    // The spy has to be gone before the test goes on, since it affects the allocator of the whole
    // process. The scan has by then also checked that no array was handed out.
    shortage.reset();
    EXPECT_HR(hr, E_OUTOFMEMORY);
}

TEST_F(FmTransmitterTest, GivesTheAntennaTuningUnsigned)
{
    // The top bit is set: read as a signed number of 16 bits, the tuning would be negative.
    phone.ExpectAny().Reply("50 00 01  10 04 81 2C");
    EXPECT_EQ(Get(v1, &IFmTransmitter::RunAntennaTuneTest), 0x812C);
    // The tuning comes from the antenna's own sub-block, and from within its length.
    ExpectRejected(tune, "50 00 01  0F 04 81 2C", 0x840f150c);
    ExpectRejected(tune, "50 00 01  10 02 81 2C", 0x840f150c);

    UseApe();
    // With two tunings this path takes the last one, 0x822C, where the modem path refuses the
    // reply.
    phone.ExpectAny().Reply("6F 00 02  93 04 00 01  93 04 82 2C");
    EXPECT_EQ(Get(v1, &IFmTransmitter::RunAntennaTuneTest), 0x822C);
}

TEST_F(FmTransmitterTest, TheRdsTestGivesOneResult)
{
    using I = IFmTransmitterRdsInfo;
    // In the full reply 15 comes twice, and the 7 replaces the 0x63 = 99. The zero inside the text
    // is left out. The second reply has the outcome alone, so the six counters are 0 and the text
    // is empty. Numbers(6) with round brackets means six zeros; braces would make a list with the
    // one number 6.
    const std::tuple<const char*, Numbers, std::wstring> cases[] = {
        {kFullRds, {0x10000, 0xFFFE, 7, 8, 9, 256}, L"RDS OK!"}, {"59 00 01  19 04 00 01", Numbers(6), L""}};
    for (const auto& [reply, counters, text] : cases)
    {
        phone.Expect(0x3E, "58 01 00 00 00 00 00").Reply(reply);
        CComPtr<IFmTransmitterRdsInfos> infos;
        CComPtr<I> info;
        ASSERT_HR(v2->RunRdsTest(0, 0, infos.Out()), S_OK);
        // The collection counts from 1, as the list of names does.
        ASSERT_HR(infos->get_Item(1, info.Out()), S_OK);
        EXPECT_EQ(Get(infos, &IFmTransmitterRdsInfos::get_Count), 1);
        EXPECT_EQ(Values(info, &I::get_SynchronizationTime, &I::get_SynchronizationFailures, &I::get_PerfectBlocks,
                         &I::get_Blocks2bitErrors, &I::get_Blocks5bitErrors, &I::get_UncorrectableErrors),
                  counters);
        EXPECT_EQ(Text(info, &I::get_Text), text);
        ExpectDualInterfaces(infos.Get(), {IID_IFmTransmitterRdsInfos});
        ExpectDualInterfaces(info.Get(), {IID_IFmTransmitterRdsInfo});
    }
}

TEST_F(FmTransmitterTest, TheStatusHasItsTextOnlyInTheThirdVersion)
{
    // The values follow the order of the getters. 80 00 00 08 is read as a signed number, LONG_MIN
    // + 8, while the bytes 81 and 84 and the word F0 09 stay positive.
    const Numbers values{0x81, 1000, 2, 3, 0x84, 5, 6, 7, LONG_MIN + 8, 0xF009, 10};
    const Names names{{1, L"AB"}, {0xFE, L"CDEFGHIJ"}};

    phone.Expect(0x3E, kReadStatus).Reply(kFullStatus);
    const auto withText = Take(v3, &IFmTransmitter3::GetStatus);
    // The later status extends the first one, so the same getters are read through the base
    // interface.
    EXPECT_EQ(Values(CComPtr<IFmTransmitterStatus>(withText.Get())), values);
    EXPECT_EQ(Entries(Take(withText, &IFmTransmitterStatus2::get_PsNames)), names);
    EXPECT_EQ(Text(withText, &IFmTransmitterStatus2::get_Text), L"OK!");
    ExpectDualInterfaces(withText.Get(), {IID_IFmTransmitterStatus, IID_IFmTransmitterStatus2});

    phone.Expect(0x3E, kReadStatus).Reply(kFullStatus);
    const auto plain = Take(v2, &IFmTransmitter2::GetStatus);
    EXPECT_EQ(Values(plain), values);
    // The object from the second version also answers to the later interface, but its text stays
    // empty although the reply carried one.
    EXPECT_EQ(Text(plain.Query<IFmTransmitterStatus2>(), &IFmTransmitterStatus2::get_Text), L"");
}

TEST_F(FmTransmitterTest, AStatusKeepsItsZerosAndOneListOfNames)
{
    phone.Expect(0x3E, kReadStatus).Reply("4E 00 01  08 08 01 00 00 00 03 E8");
    const auto status = Take(v1, &IFmTransmitter::GetStatus);
    // The reply had the first block alone; the numbers of the others are 0 and not an error.
    EXPECT_EQ(Values(status), (Numbers{1, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const auto names = Take(status, &IFmTransmitterStatus::get_PsNames);
    ExpectDualInterfaces(names.Get(), {IID_IFmTransmitterPsNames});
    EXPECT_HR(names->AddName(-3, nullptr), S_OK);
    // The name was added through one pointer and is found through a second one, so the status
    // hands out its own list and not a copy. A null name reads back as an empty text.
    EXPECT_EQ(Entries(Take(status, &IFmTransmitterStatus::get_PsNames)), (Names{{-3, L""}}));
}

TEST_F(FmTransmitterTest, ReadsThePowerSettingsOfTheModem)
{
    // The order of the sub-blocks does not matter. Of several levels the first one counts, 4 and
    // not 5. Without a level the result is the level 1 with the power -1.
    const std::pair<const char*, Numbers> oneLevel[] = {
        {"55 00 02  0E 08 03 00 00 00 00 64  0D 08 00 00 00 00 00 C8", {200, 3, 100}},
        {"55 00 03  0D 08 00 00 00 00 00 C8  0E 08 04 00 00 00 00 64  0E 08 05 00 00 00 00 01", {200, 4, 100}},
        {"55 00 01  0D 08 00 00 00 00 00 C8", {200, 1, -1}},
    };
    for (const auto& [reply, values] : oneLevel)
    {
        phone.Expect(0x3E, "54").Reply(reply);
        EXPECT_EQ(Values(Take(v1, &IFmTransmitter::ReadPowerLevelSettings)), values) << reply;
    }

    phone.Expect(0x3E, "54")
        .Reply("55 00 04  0E 08 05 00 00 00 00 05  0D 08 00 00 00 00 00 C8"
               "  0E 08 02 00 00 00 00 02  0E 08 04 00 01 00 00 04");
    const auto all = Take(v2, &IFmTransmitter2::ReadPowerLevelSettings);
    // The levels came as 5, 2 and 4 and are sorted into their places. Level 3 was not in the reply
    // and is 0, and 0x01000004 shows that the power keeps all its 32 bits.
    EXPECT_EQ(Values(all), (Numbers{200, 2, 0, 0x01000004, 5}));
    ExpectDualInterfaces(all.Get(), {IID_IFmTransmitterPowerSettings, IID_IFmTransmitterPowerSettings2});

    const auto first = all.Query<IFmTransmitterPowerSettings>();
    // Seen through the first interface, this object has the level 1 and the power 0, not the
    // values of the reply.
    EXPECT_EQ(Values(first), (Numbers{200, 1, 0}));
    // The setter takes the number without a check, and changes neither the current power nor the
    // level's power.
    EXPECT_HR(first->put_Level(-5), S_OK);
    EXPECT_EQ(Values(first), (Numbers{200, -5, 0}));
}

TEST_F(FmTransmitterTest, ReadsThePowerSettingsOfTheApplicationProcessor)
{
    constexpr char kNone[] = "6F 00 00";
    constexpr char kCurrent[] = "6F 00 02  92 08 00 00 00 00 00 01  92 08 00 00 00 00 00 C8";
    constexpr char kLevels[] = "6F 00 02  92 08 01 00 00 00 00 32  92 08 03 00 00 00 00 64";
    // The last current power counts, 200 and not 1. The phone's levels 1 and 3 are the client's 2
    // and 4, with 0x32 = 50 and 100. The first version gets the last level, 4, where the modem
    // path gives it the first. An empty reply leaves -1 for the current power, and for the levels
    // either 1 and -1 or four zeros.
    const std::tuple<const char*, const char*, Numbers, Numbers> cases[] = {
        {kCurrent, kLevels, {200, 4, 100}, {200, 50, 0, 100, 0}},
        {kNone, kLevels, {-1, 4, 100}, {-1, 50, 0, 100, 0}},
        {kCurrent, kNone, {200, 1, -1}, {200, 0, 0, 0, 0}},
    };
    UseApe();
    for (const auto& [current, levels, oneLevel, allLevels] : cases)
    {
        ExpectApePower(current, levels, 8000);
        EXPECT_EQ(Values(Take(v1, &IFmTransmitter::ReadPowerLevelSettings)), oneLevel);
        ExpectTraces("ReadPowerLevelSettings", {"ReadSosPowerLevelSettings", "GetSosCurrentPower"});
        // The second version asks for the current power under the stream's own 5000, and goes over
        // to the configured time-out for the levels alone.
        ExpectApePower(current, levels, 5000);
        EXPECT_EQ(Values(Take(v2, &IFmTransmitter2::ReadPowerLevelSettings)), allLevels);
        ExpectTraces("ReadPowerLevelSettings", {"ReadSosPowerLevelSettings", "GetSosCurrentPower"});
    }
}

TEST_F(FmTransmitterTest, IdentifiesTheChip)
{
    // The last number is 0xF8, so that a byte read as signed would show.
    const Numbers id{1, 2, 3, 4, 5, 6, 7, 0xF8};
    phone.ExpectAny().Reply("62 01 02 03 04 05 06 07 F8 00 00");
    const auto chip = Take(v3, &IFmTransmitter3::ReadHwInfo);
    EXPECT_EQ(Values(chip), id);
    ExpectDualInterfaces(chip.Get(), {IID_IFmTransmitterChipHwInfo});
    // The last of the eight numbers is missing. The code comes from the reading of the reply, and
    // it is logged, unlike the errors of the exchange.
    phone.ExpectAny().Reply("62 01 02 03 04 05 06 07");
    EXPECT_HR(Drop(v3, &IFmTransmitter3::ReadHwInfo), 0x84030016);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x84030016});

    UseApe();
    // Of two descriptions the last one counts; the first is filled with 9s so that a mixture would
    // be seen.
    phone.ExpectAny().Reply("6F 00 02  94 0C 09 09 09 09 09 09 09 09 00 00  94 0C 01 02 03 04 05 06 07 F8 00 00");
    EXPECT_EQ(Values(Take(v3, &IFmTransmitter3::ReadHwInfo)), id);
    ExpectRejected([&] { return Drop(v3, &IFmTransmitter3::ReadHwInfo); }, "6F 00 00", 0x840f1503, kApeServer);
}

TEST_F(FmTransmitterTest, ALateBoundClientGetsTheChannelsAndTheStatusByName)
{
    // Calls by name, as a script does: the name gives the id, and Invoke runs it. Both flags are
    // passed so that the same helper works for methods and for properties.
    const auto invoke = [](IDispatch* object, std::wstring name, std::span<VARIANT> arguments = {}) {
        LPOLESTR names = name.data();
        DISPID id = 0;
        DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        CComVariant result;
        EXPECT_HR(object->GetIDsOfNames(IID_NULL, &names, 1, 0, &id), S_OK);
        EXPECT_HR(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &parameters, &result, nullptr,
                                 nullptr),
                  S_OK);
        return result;
    };
    // IDispatch wants the arguments in reverse: 5 is the first parameter and 0 the flag, as the
    // request 38 05 00 confirms. Plain numbers own nothing, so the detached variants need no
    // clearing.
    VARIANT lastFirst[] = {CComVariant(0L).Detach(), CComVariant(5L).Detach()};
    phone.Expect(0x3E, "38 05 00").Reply("3A 00 01  00 00 03 6B");
    const auto channels = invoke(v1.Get(), L"ScanFreeChannels", lastFirst);
    // Checked with an assertion that ends the test, because the next line reads through the array
    // pointer.
    ASSERT_TRUE(channels.vt & VT_ARRAY);
    EXPECT_EQ(*static_cast<INT*>(channels.parray->pvData), 875);

    phone.Expect(0x3E, kReadStatus).Reply(kFullStatus);
    const auto status = invoke(v3.Get(), L"GetStatus");
    ASSERT_EQ(status.vt, VT_DISPATCH);
    EXPECT_EQ(invoke(status.pdispVal, L"Block11Word").lVal, 0xF009);
    // The text belongs to the later status, so the default interface of the object must be that
    // one. The temporary variant owns the string until the end of the statement.
    EXPECT_EQ(ViewOf(invoke(status.pdispVal, L"Text").bstrVal), L"OK!");
}

TEST_F(FmTransmitterTest, AListOfNamesIsTracedOnlyOnceTheHostHasWiredIt)
{
    const auto names = Take(v1, &IFmTransmitter::CreatePsNames);
    EXPECT_HR(names->AddName(1, nullptr), S_OK);
    // Neither the making of the list nor the adding of a name has been traced, because the list
    // has no host yet.
    EXPECT_EQ(TakeTraces(), Texts{});

    host.Wire(names.Get());
    // Drops whatever the wiring itself may have logged.
    host.TakeLog();
    EXPECT_HR(names->AddName(2, nullptr), S_OK);
    EXPECT_EQ(Entries(names).size(), 2u);
    // Adding a name is traced, but the reading by Entries just before has left nothing.
    EXPECT_EQ(TakeTraces(), Texts{"CFmTransmitterPsNames::AddName"});
}

TEST_F(FmTransmitterTest, AnErrorIsLoggedWithinTheOperationThatFoundIt)
{
    // Gives the text of the record that follows the first error, or an empty text if there is no
    // error or nothing after it. That record must name the inner operation: if the error were
    // logged after the operation had ended, another text or none would follow.
    const auto afterError = [&] {
        const auto log = host.TakeLog();
        const auto error = std::ranges::find(log, sim::LogRecord::kError, &sim::LogRecord::kind);
        return log.end() - error > 1 ? error[1].text : "";
    };
    EXPECT_HR(v1->WritePowerLevel(300, 5), 0x840f151d);
    EXPECT_EQ(afterError(), "CFmTransmitter::SetCmxPower");
    UseApe();
    EXPECT_HR(v3->ReadHwInfo(nullptr), 0x840f150d);
    EXPECT_EQ(afterError(), "CFmTransmitter::ReadSosHwInfo");
}

TEST_F(FmTransmitterTest, ResultsOutliveTheTransmitterAndEachRefusesANullPointerInItsOwnWay)
{
    phone.SetStrict(false);
    const auto chip = Take(v3, &IFmTransmitter3::ReadHwInfo);
    const auto power = Take(v3, &IFmTransmitter3::ReadPowerLevelSettings);
    const auto status = Take(v3, &IFmTransmitter3::GetStatus);
    CComPtr<IFmTransmitterPsName> name;
    // The name is taken from a list that is released at once, so it has to live without it.
    ASSERT_HR(Take(status, &IFmTransmitterStatus2::get_PsNames)->get_Item(1, name.Out()), S_OK);
    // The three pointers share one object, so the transmitter is gone only after the last release.
    v1.Release();
    v2.Release();
    v3.Release();

    // The chip and the power settings can still log and set an error text, so they must hold what
    // they need for it themselves.
    ExpectReported(chip->get_PartNumber(nullptr), 0x840f150d);
    ExpectReported(power->get_PowerLevel5(nullptr), 0x840f150d);

    // The status sets an error text but logs nothing, which the empty log at the end confirms.
    EXPECT_HR(status->get_PsNames(nullptr), 0x840f150d);
    ExpectErrorWithoutExchange();
    EXPECT_HR(status->get_Text(nullptr), 0x840f150d);
    ExpectErrorWithoutExchange();

    // A name returns the code alone, with neither an error text nor a log entry.
    EXPECT_HR(name->get_Value(nullptr), 0x840f150d);
    EXPECT_HR(name->get_Name(nullptr), 0x840f150d);
    EXPECT_EQ(TakeErrorText(), "");
    EXPECT_EQ(Get(chip, &IFmTransmitterChipHwInfo::get_PartNumber), 13);
    // ExpectReported has taken the two errors above, so an entry here could come only from the
    // status, the name or the successful read.
    EXPECT_TRUE(host.TakeLog().empty());
}

} // namespace
