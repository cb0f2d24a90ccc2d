// The simulated host: the services that it gives the component, as real COM objects, and the phone behind them.
#pragma once

#include "com/pointers.h"
#include "idl/host/subsystemaccess.h"
#include "simulator/phone/phone.h"

#include <memory>
#include <stdexcept>

namespace sim
{

// What the configuration answers for a key that it does not have.
constexpr HRESULT kNoSuchKey = static_cast<HRESULT>(0x80070490);

struct LogRecord
{
    enum Kind
    {
        kText,
        kError,
        kEntry,
        kExit,
        kReceived,
        kSent,
    };

    Kind kind;
    LONG level;
    LONG category;
    std::string source;
    std::string text;
    HRESULT error = S_OK;
    Bytes data{};
};

// What the connection offers as its stream connection, and so which stream library the component takes.
enum class ConnectionKind
{
    Plain,    // cmn_qln.dll
    Stream,   // k_dv.dll, through a registration object; it also has a port
    Reserved, // k_dv.dll
};

struct ComError : std::runtime_error
{
    ComError(HRESULT hr, const std::string& what) : std::runtime_error(what), hr(hr) {}
    HRESULT hr;
};

// It must outlive the objects that it has wired. Any thread may use it.
class Host
{
public:
    Host();
    ~Host();

    // Creates an object through the registry and wires it; throws ComError.
    template <class I>
    CComPtr<I> Create(REFCLSID clsid)
    {
        CComPtr<I> object;
        Create(clsid, __uuidof(I), reinterpret_cast<void**>(object.Out()));
        return object;
    }
    void Create(REFCLSID clsid, REFIID iid, void** object);
    void Wire(IUnknown* object);
    ISubsystemAccess* Access();

    // Every key holds a text. GetLong reads it as a number; so does GetBool, for which "true" is VARIANT_TRUE.
    void SetConfiguration(std::string_view key, std::string_view value);
    void RemoveConfiguration(std::string_view key);
    // Sets the key of the generation, for the type designator that the product has now.
    void SetGeneration(std::string_view generation);
    void SetTypeDesignator(std::string_view designator);
    // A new host's product tests its connector on the application processor.
    void SetTestFlags(VARIANT_BOOL cmx, VARIANT_BOOL sos);
    void SetConnectionKind(ConnectionKind kind);
    void SetPortDescription(std::string_view description);

    // From now on neither GetSubsystem nor any QueryInterface gives this interface.
    void Withhold(REFIID iid);

    // Events, delivered on the calling thread.
    void FireConnectionEvent(DISPID event);
    void Reconnect() { FireConnectionEvent(3); }
    // `event` is 1 or 2.
    void FireProductEvent(int event, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3,
                          bool withProduct = true);
    void ChangeProduct() { FireProductEvent(2, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE); }
    // A message from its id on, delivered as a whole frame if its resource is subscribed to.
    void Indicate(std::uint8_t resource, std::string_view hex);
    // Any value, delivered whatever is subscribed to.
    void FireIndication(const VARIANT& message, LONG resource);

    std::vector<LogRecord> TakeLog();
    // The resource that is subscribed to at the indication object.
    std::optional<LONG> Subscription();
    // References to the host's objects, and sinks advised on them, that others hold now.
    LONG References() const;
    LONG Sinks() const;

    // The calls of the host's methods by their names, as in "GetCurrentProduct"; failing "Check" refuses the user
    // rights. The sinks are "AdviseConnection", "AdviseProduct" and "AdviseIndication", each with its "Unadvise...".
    CallBook calls;
    Phone phone;

private:
    struct Services;
    const std::unique_ptr<Services> m_services;
};

} // namespace sim
