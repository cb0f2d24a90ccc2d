// Lets exceptions work in a 32-bit host that has loaded the compiler's shared runtime for some other DLL.
//
// The start-up code then registers this DLL's unwind tables with that runtime and not with the one linked in here,
// whose first throw would abort the host. Registering them here as well does no harm where they are known already.
#ifndef _WIN64

extern "C"
{
    extern const char pj_unwind_tables[]; // the linker puts it at the start of .eh_frame
    void __register_frame(const void* tables);
    void __deregister_frame(const void* tables);
}

namespace
{

struct CUnwindTables
{
    CUnwindTables() { __register_frame(pj_unwind_tables); }
    ~CUnwindTables() { __deregister_frame(pj_unwind_tables); }
};

const CUnwindTables unwindTables;

} // namespace

#endif
