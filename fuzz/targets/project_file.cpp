// Project files (.bvdoc) with their metadata tail. A file that loads must
// give layers with distinct ids that are not negative, and must save into a
// file that loads again.
#include "FuzzSupport.h"

#include "core/BVDoc.h"
#include "core/PhotoInfo.h"
#include "core/ProjectFile.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "input.bvdoc");
    PhotoInfo info;
    InitPhotoInfo(info);
    CPhotoInfoMetadata metadata(info);
    CBVDoc doc;
    if (LoadProjectFile(path, doc, &metadata)) {
        std::set<int32_t> ids;
        for (int i = 0; i < doc.LayerCount(); ++i) {
            const int32_t id = doc.GetLayer(i)->m_id;
            FUZZ_CHECK(id >= 0);
            FUZZ_CHECK(ids.insert(id).second);
        }
        const std::string again = fuzz::ScratchFolder() + "again.bvdoc";
        FUZZ_CHECK(SaveProjectFile(again, doc, &metadata) == 1);
        PhotoInfo reread;
        InitPhotoInfo(reread);
        CPhotoInfoMetadata rereadMetadata(reread);
        CBVDoc reopened;
        FUZZ_CHECK(LoadProjectFile(again, reopened, &rereadMetadata) == 1);
        FUZZ_CHECK(reopened.LayerCount() == doc.LayerCount());
        FreePhotoInfo(reread);
    }
    FreePhotoInfo(info);
    return 0;
}
