#include "runtime/params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// The records are copied as whole values and must be defined before any default is set.
TEST(ParamRecords, ArePlainValuesThatStartAtZero) {
    static_assert(std::is_trivially_copyable_v<SysParam> &&
                  std::is_trivially_copyable_v<SuperParam>);
    static_assert(std::is_same_v<decltype(GenParam::leadval), double>);
    SysParam sys;
    GenParam gen;
    SegParam seg;
    SuperParam super;
    SmoothParam smooth;
    EXPECT_EQ(sys.segflg, 0);
    EXPECT_EQ(gen.leadval, 0.0);
    EXPECT_EQ(gen.remapflg, 0);
    EXPECT_EQ(seg.numring, 0);
    EXPECT_EQ(seg.sharelimit, 0.0);
    EXPECT_EQ(super.smoother.smoothtol, 0.0);
    EXPECT_EQ(smooth.limitnum, 0);
}

namespace {

// Where a row's field lies: the record it is in (by name) and its byte offset there.
struct FieldPlace {
    const char* record;
    size_t offset;
    size_t size;
    size_t align;
};

FieldPlace placeOf(const ParamField& f, ParamRecords* r) {
    const char* at = f.type == ParamType::Int ? reinterpret_cast<const char*>(f.intAt(r))
                                              : reinterpret_cast<const char*>(f.realAt(r));
    const struct {
        const char* name;
        const void* start;
        size_t size;
    } records[] = {
        {"SysParam", &r->sys, sizeof r->sys},
        {"GenParam", &r->gen, sizeof r->gen},
        {"GenShapeParam", &r->genshape, sizeof r->genshape},
        {"SegParam", &r->seg, sizeof r->seg},
        {"SmoothParam", &r->smooth, sizeof r->smooth},
        {"SuperParam", &r->super, sizeof r->super},
        {"SubParam", &r->sub, sizeof r->sub},
        {"PropParam", &r->prop, sizeof r->prop},
        {"OutParam", &r->out, sizeof r->out},
    };
    const size_t size = f.type == ParamType::Int ? sizeof(int) : sizeof(double);
    for (const auto& rec : records) {
        const char* start = static_cast<const char*>(rec.start);
        if (at >= start && at < start + rec.size)
            return {rec.name, static_cast<size_t>(at - start), size, size};
    }
    return {"", 0, size, size};
}

size_t recordSize(const std::string& name) {
    if (name == "SysParam") return sizeof(SysParam);
    if (name == "GenParam") return sizeof(GenParam);
    if (name == "GenShapeParam") return sizeof(GenShapeParam);
    if (name == "SegParam") return sizeof(SegParam);
    if (name == "SmoothParam") return sizeof(SmoothParam);
    if (name == "SuperParam") return sizeof(SuperParam);
    if (name == "SubParam") return sizeof(SubParam);
    if (name == "PropParam") return sizeof(PropParam);
    if (name == "OutParam") return sizeof(OutParam);
    return 0;
}

}  // namespace

// The table holds every field of the nine records once: walked by offset, each record's rows
// leave no gap wider than the alignment padding of the next field, and end at its size. The
// type of each row is the type of its field (an int row has an int field, a double row a
// double one), and only SysParam's rows lack a base default.
TEST(ParamTable, HoldsEveryFieldOnce) {
    ParamRecords r;
    std::map<std::string, std::vector<FieldPlace>> places;
    for (const ParamField& f : paramFieldTable()) {
        SCOPED_TRACE(f.key != nullptr ? f.key : (f.label != nullptr ? f.label : "(no key)"));
        EXPECT_EQ(f.intAt != nullptr, f.type == ParamType::Int);
        EXPECT_EQ(f.realAt != nullptr, f.type != ParamType::Int);
        FieldPlace p = placeOf(f, &r);
        ASSERT_STRNE(p.record, "");
        EXPECT_EQ(f.hasBase, std::string(p.record) != "SysParam");
        places[p.record].push_back(p);
    }
    EXPECT_EQ(places.size(), 9u);
    for (auto& [name, list] : places) {
        SCOPED_TRACE(name);
        std::sort(list.begin(), list.end(),
                  [](const FieldPlace& a, const FieldPlace& b) { return a.offset < b.offset; });
        size_t end = 0;
        for (const FieldPlace& p : list) {
            const size_t aligned = (end + p.align - 1) / p.align * p.align;
            EXPECT_EQ(p.offset, aligned) << "a field before offset " << p.offset << " has no row";
            end = p.offset + p.size;
        }
        const size_t whole = (end + alignof(double) - 1) / alignof(double) * alignof(double);
        EXPECT_TRUE(recordSize(name) == end || recordSize(name) == whole)
            << "fields after offset " << end << " have no row";
    }
    // SysParam holds ints only: 34 fields.
    EXPECT_EQ(places["SysParam"].size(), 34u);
}

// The keys: 222 dotted keys, by prefix 28 "sys.", 7 "out.", 63 "genpara.", 16 "subpara.",
// 8 "proppara.", 35 "segpara.", 23 "genshape.", 42 "super."; ten short aliases, "separation="
// for two fields; each ends with "=" and none is the beginning of another.
TEST(ParamTable, KeysAreThoseOfTheRecordTables) {
    std::map<std::string, int> byPrefix;
    std::map<std::string, int> aliases;
    std::vector<std::string> all;
    for (const ParamField& f : paramFieldTable()) {
        if (f.key != nullptr) {
            const std::string key = f.key;
            byPrefix[key.substr(0, key.find('.') + 1)]++;
            all.push_back(key);
        }
        if (f.alias != nullptr) {
            if (aliases[f.alias]++ == 0) all.push_back(f.alias);
            EXPECT_NE(f.key, nullptr) << f.alias;
        }
    }
    const std::map<std::string, int> wantPrefix = {
        {"sys.", 28},     {"out.", 7},      {"genpara.", 63},  {"subpara.", 16},
        {"proppara.", 8}, {"segpara.", 35}, {"genshape.", 23}, {"super.", 42}};
    EXPECT_EQ(byPrefix, wantPrefix);
    const std::map<std::string, int> wantAliases = {
        {"tolerance=", 1}, {"separation=", 2}, {"allowance=", 1},  {"minpolysiz=", 1},
        {"segment=", 1},   {"surface=", 1},    {"connection=", 1}, {"smoothing=", 1},
        {"fraginfo=", 1},  {"errorinfo=", 1}};
    EXPECT_EQ(aliases, wantAliases);
    for (const std::string& a : all) {
        EXPECT_EQ(a.back(), '=') << a;
        EXPECT_EQ(a.find('='), a.size() - 1) << a;
        for (const std::string& b : all) {
            if (&a == &b) continue;
            EXPECT_NE(b.rfind(a, 0), 0u) << a << " begins " << b;
        }
    }
}

// The base values are the record defaults; SysParam is left as it was.
TEST(ParamTable, BaseValuesLeaveSysParamAlone) {
    ParamRecords r;
    r.sys.segflg = 77;
    paramSetBaseValues(&r);
    EXPECT_EQ(r.sys.segflg, 77);
    EXPECT_EQ(r.sys.character, 0);
    EXPECT_EQ(r.out.igeslevel, 2);
    EXPECT_EQ(r.gen.minang, 0.0038053);
    EXPECT_EQ(r.gen.reform_maxrate, 0.5);
    EXPECT_EQ(r.seg.numring, 3);
    EXPECT_EQ(r.super.initsmoother.numloop, 50);
    EXPECT_EQ(r.super.smoother.smoothtol, 0.1);
    EXPECT_EQ(r.smooth.limitnum, 2000);
}
