// The settings store (registry.txt of the user and of the machine): parse,
// look up, change, and write out; what is written must read back the same.
#include "FuzzSupport.h"

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::CRegistryStore store;
    store.Parse(text);
    store.Find(u"Software\\Brevant\\Program", u"LastCheckVersion");
    platform::RegValue value;
    value.type = platform::RegValue::kText;
    value.text = u"a \"quoted\"\\ text\nwith a line break";
    store.Set(u"Software\\Brevant\\Fuzz", u"name", value);
    const std::string written = store.Serialize();
    platform::CRegistryStore again;
    FUZZ_CHECK(again.Parse(written) == 0);
    FUZZ_CHECK(again.Serialize() == written);
    return 0;
}
