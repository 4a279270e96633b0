/*
 * Builds the date, place, tag and file-type branches of the search tree, runs the search of a
 * node, and converts user catalogues to and from plain records for saving. Each builder empties
 * its root, gathers distinct values in one walk of the database and makes its nodes after that
 * walk has ended. The nodes hold their search as a condition block, which SearchNodeHits later
 * merges along the parent chain and tests against the records. A walk goes on as long as its
 * callback returns true.
 */
#include "album/SearchNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/ImageCodec.h"
#include "platform/Utf.h"
#include "ui/UIResources.h"

namespace {

constexpr const char16_t* kMonthKeys[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// The word with a to z raised: tag words compare without regard to that case.
std::u16string UpperAscii(std::u16string_view word)
{
    std::u16string out(word);
    for (char16_t& c : out) {
        // Subtracting 32 turns u'a' (97) into u'A' (65). Accented and non-Latin letters pass
        // unchanged, so tags that differ in the case of such a letter stay separate.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return out;
}

void SetCondition(SearchCondition& c, int32_t kind, int32_t a, int32_t b)
{
    // Zeroing first leaves no remains of an earlier condition in the members that are not set
    // below.
    std::memset(&c, 0, sizeof(c));
    c.kind = kind;
    c.a = a;
    c.b = b;
}

// The returned node has no owner yet: the caller must attach it with AddChild, as nothing else
// holds the pointer.
CSearchNode* NewNode(std::u16string_view text, uint8_t search)
{
    auto* node = new CSearchNode();
    node->SetText(text);
    node->searchFlag = search;
    return node;
}

struct PlacePoint {
    double latitude;
    double longitude;
};

// Points kept when no earlier one lies within the given distance on both
// axes (the first of a cluster stands for it). A grid of cells twice that
// size finds the earlier points that could lie so close among the nine cells
// around a point, instead of walking all of them.
class DistinctPoints {
public:
    explicit DistinctPoints(double within) : m_within(within) {}

    // The result depends on the order of arrival, since a point is compared with kept points and
    // not with dropped ones. With m_within 0.1 and equal longitudes, latitudes 1.00, 1.08 and 1.16
    // keep the first and the third: 1.08 is 0.08 from 1.00, but 1.16 is 0.16 from it. Had 1.08
    // come first, it alone would be kept.
    void Add(double latitude, double longitude)
    {
        const int64_t cy = Cell(latitude), cx = Cell(longitude);
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const auto it = m_grid.find(Key(cy + dy, cx + dx));
                if (it == m_grid.end()) continue;
                for (const uint32_t i : it->second) {
                    const PlacePoint& p = m_points[i];
                    if (std::fabs(p.latitude - latitude) < m_within && std::fabs(p.longitude - longitude) < m_within)
                        return;
                }
            }
        }
        // The size before the push is the index the point is about to get, so these two lines must
        // keep their order.
        m_grid[Key(cy, cx)].push_back(static_cast<uint32_t>(m_points.size()));
        m_points.push_back({latitude, longitude});
    }
    const std::vector<PlacePoint>& Points() const { return m_points; }
    // The indices, ascending, of every kept point that may lie within reach
    // of the position on both axes (a superset: callers test each).
    std::vector<uint32_t> Candidates(double latitude, double longitude, double reach) const
    {
        // How many cells to look at on each side. For a reach of 0.1002 and m_within 0.02 the
        // cells are 0.04 wide; 0.1002 / 0.04 truncates to 2, and 1 more gives 3, so 7 by 7 cells
        // are read.
        const int64_t k = static_cast<int64_t>(reach / (2 * m_within)) + 1;
        const int64_t cy = Cell(latitude), cx = Cell(longitude);
        std::vector<uint32_t> out;
        for (int64_t dy = -k; dy <= k; ++dy) {
            for (int64_t dx = -k; dx <= k; ++dx) {
                const auto it = m_grid.find(Key(cy + dy, cx + dx));
                if (it != m_grid.end()) out.insert(out.end(), it->second.begin(), it->second.end());
            }
        }
        // The cells are visited by position, so sorting is what restores the order in which the
        // points were added.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    // floor keeps the cells equally wide across zero: with cells of 0.2, -0.05 falls in cell -1
    // and 0.05 in cell 0, where a plain cast would put both in 0. The value must be finite for the
    // cast to be defined.
    int64_t Cell(double v) const { return static_cast<int64_t>(std::floor(v / (2 * m_within))); }
    static uint64_t Key(int64_t y, int64_t x)
    {
        // The column is narrowed to 32 bits first; a negative one would otherwise sign-extend into
        // the upper half and disturb the row.
        return (static_cast<uint64_t>(y) << 32) ^ static_cast<uint64_t>(static_cast<uint32_t>(x));
    }

    double m_within;
    std::vector<PlacePoint> m_points;
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_grid;
};

CSearchNode* NewPlaceNode(const GpsPlaceList& places, const PlacePoint& p, bool fine)
{
    auto* node = NewNode(u"", 1);
    // Tolerance and coordinates are in ten-thousandths of a degree: 200 is 0.02 and 1000 is 0.1,
    // the distances by which BuildGpsNodes thins its points. A latitude of 12.34567 is stored as
    // 123456.
    const int32_t tolerance = fine ? 200 : 1000;
    SetCondition(node->block.conditions[kCondLatitude], kCondNear, static_cast<int32_t>(std::trunc(p.latitude * 10000)),
                 tolerance);
    SetCondition(node->block.conditions[kCondLongitude], kCondNear,
                 static_cast<int32_t>(std::trunc(p.longitude * 10000)), tolerance);
    // The lookup takes the two conditions, so they must be set before it. With a negative result
    // the coordinates become the caption.
    const int found = FindGpsPlace(places, node->block.conditions[kCondLatitude], node->block.conditions[kCondLongitude]);
    if (found >= 0) {
        const char16_t* name = places.records[static_cast<size_t>(found)].name;
        // The search for the terminator ends at 32 characters, so a name that fills the whole
        // array is not read past its end.
        node->SetText(std::u16string_view(name, std::find(name, name + 32, u'\0') - name));
    } else {
        node->SetText(PlaceLabel(p.latitude, p.longitude, fine));
    }
    return node;
}

}  // namespace

void CSearchNode::Clear()
{
    CTreeNode::Clear();
    searchFlag = tagFlag = userCatalogFlag = 0;
    block = SearchConditionBlock{};
    hitCount = 0;
}

const char16_t* SearchText(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

std::u16string PlaceLabel(double latitude, double longitude, bool fine)
{
    char text[96];
    // Letters replace the signs, hence the absolute values: 48.86 and -2.35 give "48.86N,2.35E" in
    // the fine form. A value of exactly 0 is labelled S or E.
    std::snprintf(text, sizeof(text), fine ? "%.2f%c,%.2f%c" : "%.1f%c,%.1f%c", std::fabs(latitude),
                  latitude > 0 ? 'N' : 'S', std::fabs(longitude), longitude > 0 ? 'W' : 'E');
    return platform::ToUtf16(text);
}

void BuildTimeNodes(const PhotoDatabase& db, CSearchNode& dateRoot)
{
    dateRoot.DeleteChildren();
    std::vector<int32_t> years;
    std::vector<std::pair<int32_t, int32_t>> months;
    PhotoDbForEach(db, [&](size_t, PhotoRecordView record) {
        const uint32_t word = record.ExifWord();
        // The year sits in bits 10 to 23 and the month in bits 1 to 4, so July 2021 is 2021 * 1024
        // + 7 * 2 = 2069518 when the other bits are 0. Records with year 0 get no node.
        const auto year = static_cast<int32_t>((word >> 10) & 0x3FFF);
        const auto month = static_cast<int32_t>((word >> 1) & 0xF);
        if (year == 0) return true;
        if (std::find(years.begin(), years.end(), year) == years.end()) years.push_back(year);
        if (std::find(months.begin(), months.end(), std::make_pair(year, month)) == months.end())
            months.emplace_back(year, month);
        return true;
    });
    for (const int32_t year : years) {
        auto* yearNode = static_cast<CSearchNode*>(dateRoot.AddChild(NewNode(platform::ToUtf16(std::to_string(year)), 1)));
        // Dates are numbers with the year times 10000 and the month times 100: 2021 spans 20210000
        // to 20219999, and its July node below spans 20210700 to 20210732.
        SetCondition(yearNode->block.conditions[kCondDate], kCondDateRange, year * 10000, year * 10000 + 9999);
        for (const auto& [y, month] : months) {
            // The range check also guards the kMonthKeys index. A record with a month outside 1 to
            // 12 still gives its year a node.
            if (y != year || month < 1 || month > 12) continue;
            auto* monthNode = static_cast<CSearchNode*>(yearNode->AddChild(NewNode(SearchText(kMonthKeys[month - 1]), 1)));
            const int32_t from = year * 10000 + month * 100;
            SetCondition(monthNode->block.conditions[kCondDate], kCondDateRange, from, from + 32);
            // The number serves as the sort key, as captions may be localised words whose text
            // order is not that of the calendar.
            monthNode->userValue = static_cast<uint32_t>(month);
        }
        std::stable_sort(yearNode->children.begin(), yearNode->children.end(), CTreeNode::LessByValue);
    }
    std::stable_sort(dateRoot.children.begin(), dateRoot.children.end(), CTreeNode::LessByText);
}

void BuildGpsNodes(const PhotoDatabase& db, const GpsPlaceList& places, CSearchNode& placeRoot)
{
    placeRoot.DeleteChildren();
    // The two sets are thinned independently, so a fine point can lie in reach of several coarse
    // nodes and then gets a child under each of them.
    DistinctPoints coarse(0.1), fine(0.02);
    PhotoDbForEach(db, [&](size_t, PhotoRecordView record) {
        const double latitude = record.Latitude(), longitude = record.Longitude();
        // A latitude of exactly 0 counts as no position, while longitude 0 is accepted. Non-finite
        // values must be dropped before DistinctPoints turns them into cell numbers.
        if (latitude == 0 || !std::isfinite(latitude) || !std::isfinite(longitude)) return true;
        coarse.Add(latitude, longitude);
        fine.Add(latitude, longitude);
        return true;
    });
    for (const PlacePoint& c : coarse.Points()) {
        CSearchNode* node = NewPlaceNode(places, c, false);
        // A coarse node's conditions reach 0.1 degrees (and a ten-thousandth
        // of rounding) on both axes; only fine points that close are tested,
        // in their order.
        for (const uint32_t i : fine.Candidates(c.latitude, c.longitude, 0.1002)) {
            const PlacePoint& f = fine.Points()[i];
            // Scaled and truncated as in NewPlaceNode, so that the value and the condition are in
            // the same units.
            const auto lat = static_cast<int64_t>(std::trunc(f.latitude * 10000));
            const auto lon = static_cast<int64_t>(std::trunc(f.longitude * 10000));
            if (MatchSearchCondition(node->block.conditions[kCondLatitude], lat, nullptr) &&
                MatchSearchCondition(node->block.conditions[kCondLongitude], lon, nullptr)) {
                node->AddChild(NewPlaceNode(places, f, true));
            }
        }
        placeRoot.AddChild(node);
    }
}

void BuildTagNodes(const PhotoDatabase& db, CSearchNode& tagRoot)
{
    tagRoot.DeleteChildren();
    std::vector<std::u16string> noted;  // in the order first seen
    std::unordered_set<std::u16string> folded;  // the same, raised
    PhotoDbForEach(db, [&](size_t, PhotoRecordView record) {
        const std::u16string tags = record.Tags();
        if (tags.empty()) return true;
        std::vector<std::u16string> words;
        SplitTagWords(tags, words);
        for (const std::u16string& w : words) {
            // insert tells whether the raised form is new, so the first spelling met becomes the
            // caption: "Beach" followed by "beach" gives one node, "Beach".
            if (folded.insert(UpperAscii(w)).second) noted.push_back(w);
        }
        return true;
    });
    for (const std::u16string& word : noted) {
        CSearchNode* node = NewNode(word, 1);
        node->tagFlag = 1;
        // One element stays free for the terminator, which the zeroed block already holds. A
        // longer word is cut in the block, while the caption keeps it whole.
        const size_t n = std::min(word.size(), std::size(node->block.tagWords) - 1);
        std::copy_n(word.data(), n, node->block.tagWords);
        node->block.tagMode = 1;
        tagRoot.AddChild(node);
    }
}

void BuildFileTypeNodes(const PhotoDatabase& db, CSearchNode& typeRoot)
{
    typeRoot.DeleteChildren();
    std::vector<int> types;
    PhotoDbForEach(db, [&](size_t, PhotoRecordView record) {
        if (std::find(types.begin(), types.end(), record.FileType()) == types.end()) types.push_back(record.FileType());
        return true;
    });
    bool other = false;
    for (const int type : types) {
        CSearchNode* node = nullptr;
        if (type == kFileTypeJpeg) {
            node = NewNode(SearchText(u"JPGFile"), 1);
            SetCondition(node->block.conditions[kCondFileType], kCondEqual, 1, 0);
        } else if (type == kFileTypeRaw) {
            node = NewNode(SearchText(u"RAWFile"), 1);
            SetCondition(node->block.conditions[kCondFileType], kCondEqual, 8, 0);
        } else if (!other) {
            // All types besides JPEG and raw share one node, made for the first of them; for later
            // ones node stays null and nothing is added.
            other = true;
            node = NewNode(SearchText(u"OtherType"), 1);
            SetCondition(node->block.conditions[kCondFileType], kCondRange, 2, 8);
        }
        if (node != nullptr) typeRoot.AddChild(node);
    }
}

void MergeNodeConditions(const CSearchNode& node, SearchConditionBlock& out)
{
    // Filled from the node upwards, so its own block comes first and the outermost last. The call
    // at the end goes to the overload that takes such a chain.
    std::vector<const SearchConditionBlock*> chain;
    for (const CTreeNode* n = &node; n != nullptr; n = n->parent) {
        if (const auto* s = dynamic_cast<const CSearchNode*>(n)) chain.push_back(&s->block);
    }
    MergeNodeConditions(chain, out);
}

std::vector<TagLevel> NodeTagLevels(const CSearchNode& node)
{
    auto words = [](const CSearchNode& n) {
        const char16_t* w = n.block.tagWords;
        return std::u16string(w, std::find(w, w + std::size(n.block.tagWords), u'\0'));
    };
    std::vector<TagLevel> levels{{words(node), node.block.tagMode}};
    for (const CTreeNode* p = node.parent; p != nullptr; p = p->parent) {
        const auto* s = dynamic_cast<const CSearchNode*>(p);
        // The climb ends at the first ancestor that is not flagged. A catalogue nested in another
        // yields its own level, the outer one's and that of the flagged root; a date or tag node
        // yields just its own.
        if (s == nullptr || !s->userCatalogFlag) break;
        levels.push_back({words(*s), s->block.tagMode});
    }
    return levels;
}

int32_t SearchNodeHits(const PhotoDatabase& db, CSearchNode& node, std::vector<SearchHit>& hits,
                       const std::function<void(int32_t)>& progress)
{
    if (!node.searchFlag) return 0;
    SearchConditionBlock merged{};
    MergeNodeConditions(node, merged);
    const std::vector<TagLevel> levels = NodeTagLevels(node);
    // The count restarts with each search, but hits is appended to, so a caller wanting this
    // search alone passes an empty vector.
    node.hitCount = 0;
    PhotoDbForEach(db, [&](size_t offset, PhotoRecordView record) {
        if (MatchRecord(record, merged) && MatchTags(record.Tags(), levels)) {
            std::u16string path = record.Path();
            const int type = GetImageFileType(std::u16string_view(path));
            hits.push_back({type, std::move(path)});
            ++node.hitCount;
        }
        if (progress && db.used > 0) {
            // Measured by bytes walked, not by records: a record of 200 bytes at offset 600 in
            // 1600 used bytes gives 800 * 100 / 1600 = 50.
            progress(static_cast<int32_t>((offset + record.Length()) * 100 / db.used));
        }
        // The hit that reaches the limit is already stored when this turns false, so the list can
        // hold exactly kMaxSearchHits entries.
        return node.hitCount < kMaxSearchHits;
    });
    return node.hitCount;
}

void CatalogNodesFromTree(const CSearchNode& userRoot, std::vector<CatalogNode>& out)
{
    // Each level fills its own vector. The root itself is not written, nor are flags and hit
    // counts; CatalogNodesToTree sets the flags again.
    out.clear();
    for (const CTreeNode* c : userRoot.children) {
        const auto* s = dynamic_cast<const CSearchNode*>(c);
        if (s == nullptr) continue;
        CatalogNode node;
        node.name = std::u16string(s->Text());
        node.block = s->block;
        CatalogNodesFromTree(*s, node.children);
        out.push_back(std::move(node));
    }
}

void CatalogNodesToTree(const std::vector<CatalogNode>& nodes, CSearchNode& userRoot)
{
    // Adds to what the root already holds, so calling it twice on one root would double the
    // catalogues.
    for (const CatalogNode& n : nodes) {
        CSearchNode* node = NewNode(n.name, 1);
        node->userCatalogFlag = 1;
        node->block = n.block;
        userRoot.AddChild(node);
        CatalogNodesToTree(n.children, *node);
    }
}
