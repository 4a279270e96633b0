// String tables and language files (UTF-16LE "key"="value" lines): the
// input is parsed as the base table, then laid over a base table as a
// language file, and keys are looked up in both.
#include "FuzzSupport.h"

#include "platform/Utf.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

namespace {

void Setup()
{
    static const bool once = [] {
        SetPlainMessageSink([](std::u16string_view, std::u16string_view) {});
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    StringTable table;
    std::u16string bad;
    ParseStringTab(DecodeUtf16Le(bytes), table, bad);
    SortStringTable(table);
    for (const char16_t* key : {u"errinit", u"ok", u"", u"cancel"}) GetLocalString(table, key);
    for (const auto& entry : table) {
        if (entry->key) FUZZ_CHECK(HasLocalString(table, entry->key.get()));
    }
    FreeStringTable(table);

    // The language file over a small base table.
    StringTable& base = GetUIResources().stringTable;
    FreeStringTable(base);
    AddStringEntry(base, u"ok", u"OK");
    AddStringEntry(base, u"cancel", u"Cancel");
    AddStringEntry(base, u"newversionfind", u"Version %.2f: %s");
    SortStringTable(base);
    const std::string path = fuzz::WriteInput(data, size, "language.txt");
    LoadLanguageFile(platform::ToUtf16(path).c_str());
    FUZZ_CHECK(GetLocalString(u"ok") != nullptr);
    FreeStringTable(base);
    return 0;
}
