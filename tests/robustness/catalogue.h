// The component as its type library describes it, and a client that can call any method from that description.
#pragma once

#include "com/pointers.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct Parameter
{
    VARTYPE type; // VT_DISPATCH for any interface
    bool isOut;
    IID iid;               // of an interface
    bool isResult = false; // the one that a script takes as the call's value

    bool IsPointer() const { return isOut || type == VT_DISPATCH; }
};

struct Method
{
    std::string name; // as in "IBootMode::put_UsbFlashMode"
    IID iid;
    ULONG_PTR slotOffset;
    std::vector<Parameter> parameters;

    std::string_view ShortName() const { return std::string_view(name).substr(name.find("::") + 2); }
};

struct Interface
{
    IID iid;
    std::vector<Method> methods; // with the inherited ones, without those of IDispatch
};

struct Class
{
    std::string name;
    CLSID clsid;
    std::vector<IID> interfaces; // the default one first; without the events
};

struct Catalogue
{
    static const Catalogue& Registered();

    std::vector<Class> classes;
    std::vector<Interface> interfaces;
};

// One call. Each parameter that takes a value makes it from its number.
struct Step
{
    const Method* method;
    std::vector<LONG> numbers;
};

// What a call's out arguments hold when it is made: VARIANTs, texts, arrays and objects; numbers stay 0.
enum class Outs
{
    Empty,
    // What an uninitialised variable may hold. The call must neither read nor free it.
    Garbage,
    // An out VARIANT holds the array that the call takes in, as in RunListedTests(v, &v).
    InArray,
};

// How a call reaches the method: through the interface table, or through IDispatch as a script engine makes it.
// Through the table a list goes by value, by reference to the variable that holds it, as a C++ client may pass it, or
// by reference to its array, as VB passes an array variable; with Outs::InArray that variable is the one that takes
// the result. A script passes its in arguments by value, as references to its variables, or, from VB, as references
// to the values themselves; every variable that takes a result already holds a value. Last, every out argument but
// the call's value through a variable that itself refers to the script's own, as VB passes a ParamArray element or a
// ByRef Variant that holds a Long: a number's variable then holds kHeldNumber, any other the text kHeldText.
enum class Path
{
    Table,
    TableReferences,
    TableVbReferences,
    ScriptValues,
    ScriptReferences,
    VbReferences,
    ScriptOutsThroughReferences,
};

inline constexpr LONG kHeldNumber = 23130;
inline constexpr char kHeldText[] = "held before the call";

inline bool ThroughTheTable(Path path)
{
    return path == Path::Table || path == Path::TableReferences || path == Path::TableVbReferences;
}

// Holds an object and, for each interface, the latest object that a call has handed out with it. Those are what
// later steps are called on, and what they pass as arguments. A list that the client made stays in place of one that
// a read hands out later, so that what is added to it meets the call that sends it.
class Client
{
public:
    explicit Client(const CComPtr<IUnknown>& object) { Keep(object); }

    bool Holds(REFIID iid) const { return Find(iid) != nullptr; }
    HRESULT Call(const Step& step, std::optional<std::size_t> nullParameter = {});
    void FillOuts(Outs outs) { m_outs = outs; }
    void Use(Path path) { m_path = path; }
    // What the last call handed out: a line for each result, objects only by whether there is one.
    const std::vector<std::string>& Results() const { return m_results; }
    // The text that came with the last call through IDispatch.
    const std::string& ExceptionText() const { return m_exceptionText; }
    // The calls that the garbage of all clients has seen: each means that it was read or freed.
    static LONG GarbageTouches();

private:
    IUnknown* Find(REFIID iid) const;
    void Keep(const CComPtr<IUnknown>& object, bool made = false);

    std::map<const Interface*, CComPtr<IUnknown>> m_objects;
    std::set<const Interface*> m_made; // by a Create method
    Outs m_outs = Outs::Empty;
    Path m_path = Path::Table;
    std::vector<std::string> m_results;
    std::string m_exceptionText;
};
