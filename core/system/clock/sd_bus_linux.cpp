/*
 * Fills one shared table of sd-bus function pointers the first time it is asked for, and hands the
 * same table to every later caller. The table is all or nothing: a single missing function makes
 * LoadSdBus return nullptr, so callers check that once and not each pointer. A failed load is not
 * tried again.
 */
#include <dlfcn.h>

#include <mutex>

#include "core/system/clock/SdBusLinux.h"

namespace clocksvc {
namespace {

// F is deduced from the table's field, so the cast takes its signature from the sd-bus header;
// dlsym checks only the name.
template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace

const SdBus* LoadSdBus() {
    static SdBus bus;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        bus.loaded = Find(library, "sd_bus_open_system", bus.openSystem) &&
                     Find(library, "sd_bus_set_allow_interactive_authorization", bus.allowInteractive) &&
                     Find(library, "sd_bus_message_new_method_call", bus.newMethodCall) &&
                     Find(library, "sd_bus_message_append_basic", bus.appendBasic) &&
                     Find(library, "sd_bus_call", bus.call) && Find(library, "sd_bus_call_async", bus.callAsync) &&
                     Find(library, "sd_bus_process", bus.process) && Find(library, "sd_bus_wait", bus.wait) &&
                     Find(library, "sd_bus_message_enter_container", bus.enterContainer) &&
                     Find(library, "sd_bus_message_read_basic", bus.readBasic) &&
                     Find(library, "sd_bus_message_get_signature", bus.signature) &&
                     Find(library, "sd_bus_error_free", bus.errorFree) &&
                     Find(library, "sd_bus_message_unref", bus.messageUnref) &&
                     Find(library, "sd_bus_flush_close_unref", bus.flushCloseUnref) &&
                     Find(library, "sd_bus_close", bus.close) && Find(library, "sd_bus_unref", bus.unref);
    });
    // Reading the flag needs no lock, because call_once returns only after the loading has
    // finished.
    return bus.loaded ? &bus : nullptr;
}

}  // namespace clocksvc
