// The album's search over a catalogue of 100,000 records (paths, dates over
// 20 years, positions around 40 places, tags from 300 words, four file types):
//
//   BM_BuildTree: the date, place, tag and file-type nodes built afresh.
//   BM_SearchTag: a tag node's search, a whole walk (the word is rare, so the
//     512-hit cap does not end it early).
//   BM_SearchYear: a year node's search, which ends at its 512th hit.
//   BM_FindPath: one record found by its path (the path index, not a walk).
//   BM_Sqlite3Tag: the reference, the same tag search as a sqlite3 query
//     over a table of the same records (path, date, latitude, longitude,
//     tags, type), timed by the sqlite3 shell itself in this run.
#include "BenchSupport.h"

#include "album/PhotoScanDb.h"
#include "album/SearchNode.h"
#include "platform/Utf.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;

struct Fixture {
    PhotoDatabase db;
    std::string sqlitePath;
    std::u16string somePath;

    Fixture()
    {
        std::mt19937 random(7);
        std::vector<std::u16string> words;
        for (int i = 0; i < 300; ++i) words.push_back(platform::ToUtf16("word" + std::to_string(i)));
        sqlitePath = (std::filesystem::temp_directory_path() / "brevant_search_bench.sql").string();
        std::ofstream sql(sqlitePath);
        sql << "CREATE TABLE photos(path TEXT, date INTEGER, lat REAL, lon REAL, tags TEXT, type INTEGER);\nBEGIN;\n";
        for (int i = 0; i < kRecords; ++i) {
            const std::u16string path = platform::ToUtf16("/home/user/Pictures/" + std::to_string(i / 500) + "/IMG_" +
                                                          std::to_string(i) + ".JPG");
            // Word 299 is rare: one record in 1000.
            std::u16string tags = words[random() % 299] + u" " + words[random() % 299];
            if (i % 1000 == 500) tags += u" word299";
            const int year = 2000 + static_cast<int>(random() % 20), month = 1 + static_cast<int>(random() % 12),
                      day = 1 + static_cast<int>(random() % 28);
            const double lat = 30 + static_cast<double>(random() % 40) + (random() % 1000) / 20000.0;
            const double lon = -10 + static_cast<double>(random() % 40) + (random() % 1000) / 20000.0;
            const uint8_t type = i % 10 == 0 ? 8 : i % 17 == 0 ? 4 : 1;
            using namespace photo_record;
            const size_t length = kHeadSize + path.size() * 2 + tags.size() * 2;
            std::vector<uint8_t> r(length, 0);
            auto put = [&](size_t offset, auto value) { std::memcpy(r.data() + offset, &value, sizeof(value)); };
            put(kMarker, kMarkerValue);
            put(kLengthWord, static_cast<uint16_t>(length | kSeenFlag));
            put(kHash, PhotoDbPathHash(path));
            r[kFileType] = type;
            put(kWidth, uint16_t{4000});
            put(kHeight, uint16_t{3000});
            put(kExifWord, 1u | static_cast<uint32_t>(month) << 1 | static_cast<uint32_t>(day) << 5 |
                               static_cast<uint32_t>(year) << 10);
            put(kPathLength, static_cast<uint16_t>(path.size() * 2));
            put(kTagLength, static_cast<uint16_t>(tags.size() * 2));
            put(kLatitude, lat);
            put(kLongitude, lon);
            std::memcpy(r.data() + kHeadSize, path.data(), path.size() * 2);
            std::memcpy(r.data() + kHeadSize + path.size() * 2, tags.data(), tags.size() * 2);
            PhotoDbAppend(db, r);
            if (i == kRecords - 7) somePath = path;
            sql << "INSERT INTO photos VALUES('" << platform::ToUtf8(path) << "'," << year * 10000 + month * 100 + day
                << "," << lat << "," << lon << ",'" << platform::ToUtf8(tags) << "'," << int{type} << ");\n";
        }
        sql << "COMMIT;\n";
    }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

void BM_BuildTree(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CSearchNode dates, places, tags, types;
    for (auto _ : state) {
        BuildTimeNodes(f.db, dates);
        BuildGpsNodes(f.db, GpsPlaceList{}, places);
        BuildTagNodes(f.db, tags);
        BuildFileTypeNodes(f.db, types);
    }
    state.counters["years"] = static_cast<double>(dates.children.size());
    state.counters["places"] = static_cast<double>(places.children.size());
    state.counters["tags"] = static_cast<double>(tags.children.size());
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_SearchTag(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CSearchNode node;
    node.searchFlag = node.tagFlag = 1;
    std::copy_n(u"word299", 7, node.block.tagWords);
    node.block.tagMode = 1;
    std::vector<SearchHit> hits;
    for (auto _ : state) {
        hits.clear();
        SearchNodeHits(f.db, node, hits);
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_SearchTag)->Unit(benchmark::kMillisecond);

void BM_SearchYear(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CSearchNode node;
    node.searchFlag = 1;
    node.block.conditions[kCondDate] = {kCondDateRange, 20100000, 20109999, {}};
    std::vector<SearchHit> hits;
    for (auto _ : state) {
        hits.clear();
        SearchNodeHits(f.db, node, hits);
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_SearchYear)->Unit(benchmark::kMillisecond);

void BM_FindPath(benchmark::State& state)
{
    Fixture& f = TheFixture();
    PhotoDbFind(f.db, f.somePath);  // the index is built by the first find
    for (auto _ : state) {
        std::lock_guard guard(f.db.lock);
        benchmark::DoNotOptimize(PhotoDbFind(f.db, f.somePath).bytes);
    }
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMicrosecond);

// The sqlite3 shell loads the records into an in-memory database and times
// the query with its own timer ("Run Time: real S ..."); the counter is that
// time in milliseconds.
void BM_Sqlite3Tag(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::string script = f.sqlitePath + ".run";
    {
        std::ofstream run(script);
        run << ".read " << f.sqlitePath << "\n.timer on\n"
            << "SELECT count(*) FROM (SELECT path FROM photos WHERE ' ' || tags || ' ' LIKE '% word299 %' LIMIT 512);\n";
    }
    double ms = -1;
    for (auto _ : state) {
        FILE* pipe = popen(("sqlite3 :memory: < '" + script + "'").c_str(), "r");
        if (pipe == nullptr) break;
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            double real = 0;
            if (std::sscanf(line, "Run Time: real %lf", &real) == 1) ms = real * 1000;
        }
        pclose(pipe);
    }
    state.counters["query_ms"] = ms;
}
BENCHMARK(BM_Sqlite3Tag)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
