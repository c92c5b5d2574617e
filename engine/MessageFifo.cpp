#include "engine/MessageFifo.h"

#include "app/Logging.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

std::string messagefifo::recordTypeName (const std::type_info& recordType)
{
    // The engine's logs name records the way the Windows runtime spells a struct's type:
    // keyword, blank, qualified name.
    int status = 0;
    const std::unique_ptr<char, decltype (&std::free)> demangled (abi::__cxa_demangle (recordType.name(), nullptr, nullptr, &status), &std::free);
    return std::string ("struct ") + (status == 0 && demangled != nullptr ? demangled.get() : recordType.name());
}

void messagefifo::announceCreation (const std::type_info& recordType)
{
    studiolog::debug ("creating fifo: {}", recordTypeName (recordType));
}
