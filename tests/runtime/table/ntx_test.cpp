/*
 * Tests NtxIndex, an on-disk tree of keys and record numbers, by putting a std::set of the same
 * pairs beside it and comparing the two. Helpers build padded keys and seeded entries, walk the
 * index in both directions, and hand the results to expectSame, which most of the update tests use
 * after a run of changes. Later tests share one file between several objects or forked processes,
 * and patch bytes in the file to see damage reported as an error. Keys of length 100 recur because
 * they leave room for only 8 keys a page, so few entries already force splits, merges and several
 * levels.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <functional>
#include <set>

#include "harness/startfolderfixture.h"
#include "runtime/table/ntxindex.h"
#include "runtime/table/ntxpage.h"

using namespace qf::rt;
using Entry = RecordOrder::Entry;
using Model = std::set<std::pair<QByteArray, quint32>>;

namespace {

// The width given here also fixes the key length, since the key expression is the bare field. The
// index and the fields passed to a later open must therefore use the same width.
QList<FieldLayout> nameFields(int width) {
    return {{"NAME", 'C', 1, width}};
}

// Dereferences the parse result unchecked, so the expression has to be valid for these fields.
KeyExpression nameKey(int width) {
    return *KeyExpression::parse(u"NAME", nameFields(width));
}

// Fills with spaces to exactly the key length, and the last argument cuts a longer text. Index
// keys have a fixed length, so a bare "B" would be refused by insert where pad("B", 10) is
// accepted.
QByteArray pad(const QByteArray& s, int width) {
    return s.leftJustified(width, ' ', true);
}

// Stops at the first invalid entry, which marks a failed read as well as the end. Callers that
// must tell the two apart compare the size or look at lastError.
std::vector<Entry> forward(NtxIndex& index) {
    std::vector<Entry> out;
    for (Entry e = index.first(); e.valid(); e = index.next(e)) out.push_back(e);
    return out;
}

std::vector<Entry> backward(NtxIndex& index) {
    std::vector<Entry> out;
    for (Entry e = index.last(); e.valid(); e = index.previous(e)) out.push_back(e);
    return out;
}

// The set sorts by key and then by record number, which is the order the index has to keep. It
// also drops repeated pairs.
Model modelOf(const std::vector<Entry>& entries) {
    Model m;
    for (const Entry& e : entries) m.insert({e.key, e.recno});
    return m;
}

// Walks both ways and compares with the model, entry by entry.
void expectSame(NtxIndex& index, const Model& model) {
    // The structure check comes first, so that a broken tree is reported as such and not as a
    // puzzling difference in entries. An ASSERT here leaves only this helper; the calling test
    // goes on.
    QString error;
    ASSERT_TRUE(index.check(&error)) << error.toStdString();
    const std::vector<Entry> fw = forward(index);
    // Equal sizes are needed before fw[i] is read below, and they also reveal an entry walked
    // twice.
    ASSERT_EQ(fw.size(), model.size());
    size_t i = 0;
    for (const auto& [key, recno] : model) {
        ASSERT_EQ(fw[i].key, key) << i;
        ASSERT_EQ(fw[i].recno, recno) << i;
        ++i;
    }
    const std::vector<Entry> bw = backward(index);
    ASSERT_EQ(bw.size(), model.size());
    // Record numbers are enough here, because the forward walk has already matched the keys: bw[0]
    // has to be the last of fw, bw[1] the one before it.
    for (size_t j = 0; j < bw.size(); ++j) ASSERT_EQ(bw[j].recno, fw[fw.size() - 1 - j].recno);
}

// Names with many repeats, so equal keys must keep record-number order.
std::vector<Entry> names(int count, int width, quint32 seed = 7) {
    // A fixed seed gives the same entries on each run. Numbers are drawn from count / 3 + 1
    // values, so 3000 entries share at most 1001 keys, about three records to a key. Record
    // numbers run from 1 to count, so no pair repeats.
    QRandomGenerator rng(seed);
    std::vector<Entry> out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            {pad("N" + QByteArray::number(rng.bounded(count / 3 + 1)), width), quint32(i + 1)});
    return out;
}

class Ntx : public qf::test::StartFolderTest {};

}  // namespace

TEST_F(Ntx, BuildGivesKeyOrderWithRecordNumbersForEqualKeys) {
    // Key length 100 makes pages of 8 keys: deep trees from few entries.
    for (int width : {30, 100})
        for (int count : {0, 1, 2, 8, 9, 24, 25, 26, 81, 700, 3000}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " count " << count);
            // The counts sit around page limits at width 100: 8 fills one page and 9 overflows it.
            // Two levels hold at most 9 leaves of 8 keys plus 8 keys in the root, 80 in all, so 81
            // needs a third level.
            const std::vector<Entry> entries = names(count, width, quint32(count));
            QString error;
            auto index = NtxIndex::create(path("n.ntx"), nameKey(width), false, entries, &error);
            ASSERT_TRUE(index) << error.toStdString();
            expectSame(*index, modelOf(entries));
            // Reading through a second object shows that the tree is complete in the file and not
            // just in the memory of the object that built it.
            auto reopened = NtxIndex::open(path("n.ntx"), nameFields(width), true, &error);
            ASSERT_TRUE(reopened) << error.toStdString();
            expectSame(*reopened, modelOf(entries));
        }
}

TEST_F(Ntx, UniqueKeepsTheFirstRecordOfEachKey) {
    const int w = 10;
    std::vector<Entry> entries{{pad("SMITH", w), 5}, {pad("JONES", w), 2}, {pad("SMITH", w), 3},
                               {pad("ADAMS", w), 9}, {pad("JONES", w), 1}, {pad("SMITH", w), 4}};
    auto index = NtxIndex::create(path("u.ntx"), nameKey(w), true, entries);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->isUnique());
    // The first record means the lowest number, not the first in the list: SMITH comes in as 5, 3,
    // 4 and keeps 3, JONES as 2, 1 and keeps 1.
    expectSame(*index, {{pad("ADAMS", w), 9}, {pad("JONES", w), 1}, {pad("SMITH", w), 3}});
    // A second record with a held key is ignored; a new key goes in.
    QString error;
    // Unlike the build, an insert leaves the held record alone even when the new number is lower:
    // ADAMS stays at 9 although 1 is offered. Ignoring the entry still counts as success.
    EXPECT_TRUE(index->insert({pad("ADAMS", w), 1}, &error));
    EXPECT_TRUE(index->insert({pad("BROWN", w), 7}, &error));
    expectSame(
        *index,
        {{pad("ADAMS", w), 9}, {pad("BROWN", w), 7}, {pad("JONES", w), 1}, {pad("SMITH", w), 3}});
    auto reopened = NtxIndex::open(path("u.ntx"), nameFields(w), false);
    ASSERT_TRUE(reopened);
    // Nothing in the open call says unique, so the flag has to come from the file.
    EXPECT_TRUE(reopened->isUnique());
}

TEST_F(Ntx, SeekFindsTheFirstKeyNotBelowThePrefix) {
    const int w = 30;
    std::vector<Entry> entries;
    const char* prayers[] = {
        "Psalm 23", "Psalm 23 (King James)", "Psalm 121", "Ave Maria", "Our Father", "Psalm 23",
        "Serenity"};
    quint32 recno = 0;
    // Numbers follow the list, so the two "Psalm 23" entries are records 1 and 6 and the fillers
    // start at 8.
    for (const char* p : prayers) entries.push_back({pad(p, w), ++recno});
    // Enough filler to spread the names over several levels.
    for (int i = 0; i < 500; ++i)
        entries.push_back({pad("Filler " + QByteArray::number(i), w), ++recno});
    auto index = NtxIndex::create(path("prname.ntx"), nameKey(w), false, entries);
    ASSERT_TRUE(index);
    // A short key is compared as a prefix, so it lands before the padded keys that begin with it.
    // Past the last key, the entry has an empty key and record number 0.
    struct Case {
        QByteArray key;
        QByteArray found;  // empty: past the last key
        quint32 recno;
    } cases[] = {
        {pad("Psalm 23", w), pad("Psalm 23", w), 1},  // exact: the first of equal keys
        {"Psalm 23", pad("Psalm 23", w), 1},          // prefix
        {"Psalm 23 (", pad("Psalm 23 (King James)", w), 2},
        {"Psalm 2", pad("Psalm 23", w), 1},
        {"Psalm 1", pad("Psalm 121", w), 3},
        {"Pa", pad("Psalm 121", w), 3},  // absent: the next key up
        {"", pad("Ave Maria", w), 4},
        {"Zz", {}, 0},
        {pad("Serenity", w) + "x", {}, 0},  // longer than the key: after it
    };
    for (const Case& c : cases) {
        const Entry e = index->seek(c.key);
        EXPECT_EQ(e.key, c.found) << c.key.constData();
        EXPECT_EQ(e.recno, c.recno) << c.key.constData();
    }
    // A seek positions the walk: next goes on from the entry found.
    const Entry e = index->seek("Psalm 23");
    // Record 6 is the second "Psalm 23". Spaces sort below "(", so both padded copies come before
    // the King James entry.
    EXPECT_EQ(index->next(e).recno, 6u);
    EXPECT_EQ(index->previous(e).key, pad("Psalm 121", w));
}

TEST_F(Ntx, InsertAndRemoveKeepAValidTree) {
    // Pages of 8 keys (key length 100) split and merge often.
    for (int width : {100, 12}) {
        SCOPED_TRACE(width);
        // Seeded anew for each width, so a failing step can be repeated.
        QRandomGenerator rng(42);
        Model model;
        auto index = NtxIndex::create(path("r.ntx"), nameKey(width), false, {});
        ASSERT_TRUE(index);
        QString error;
        for (int step = 0; step < 4000; ++step) {
            // An empty model forces an insert, which keeps the bounded() call in the remove branch
            // from getting a range of zero. Otherwise 60 in 100 steps add, so the tree grows by
            // about 800 entries over 4000 steps while still shrinking often.
            const bool add = model.empty() || rng.bounded(100) < 60;
            if (add) {
                // Only 300 keys over a wide range of record numbers, so many entries differ in the
                // number alone and a remove has to find the right one among equal keys.
                const Entry e{pad("K" + QByteArray::number(rng.bounded(300)), width),
                              quint32(rng.bounded(1, 100000))};
                ASSERT_TRUE(index->insert(e, &error)) << error.toStdString();
                model.insert({e.key, e.recno});
            } else {
                auto it = std::next(model.begin(), rng.bounded(int(model.size())));
                ASSERT_TRUE(index->remove({it->first, it->second}, &error)) << error.toStdString();
                model.erase(it);
            }
            // Compares after steps 499, 999 and so on up to 3999, as a full check and two walks at
            // each step would be slow.
            if (step % 500 == 499) expectSame(*index, model);
        }
        // Empty it again: pages go to the free list and are used again.
        while (!model.empty()) {
            ASSERT_TRUE(index->remove({model.begin()->first, model.begin()->second}, &error));
            model.erase(model.begin());
        }
        expectSame(*index, model);
        // Taken while the index is empty but the file still has the pages of the larger tree. The
        // 200 inserts below need fewer pages than that, so the size must stay exactly the same if
        // freed pages are reused.
        const qint64 size = QFile(path("r.ntx")).size();
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(
                index->insert({pad("A" + QByteArray::number(i), width), quint32(i + 1)}, &error));
            model.insert({pad("A" + QByteArray::number(i), width), quint32(i + 1)});
        }
        expectSame(*index, model);
        EXPECT_EQ(QFile(path("r.ntx")).size(), size);
        auto reopened = NtxIndex::open(path("r.ntx"), nameFields(width), false, &error);
        ASSERT_TRUE(reopened) << error.toStdString();
        expectSame(*reopened, model);
    }
}

TEST_F(Ntx, RemovingAnAbsentEntryChangesNothing) {
    const int w = 10;
    auto index = NtxIndex::create(path("a.ntx"), nameKey(w), false, {{pad("B", w), 2}});
    ASSERT_TRUE(index);
    QString error;
    // An entry matches only if key and record number both agree. Finding no match is a success,
    // not an error.
    EXPECT_TRUE(index->remove({pad("B", w), 3}, &error));
    EXPECT_TRUE(index->remove({pad("C", w), 2}, &error));
    expectSame(*index, {{pad("B", w), 2}});
    // Keys of the wrong length are refused, not cut.
    EXPECT_FALSE(index->insert({"B", 4}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Ntx, ChangesReachOtherObjectsThroughTheChangeCounter) {
    const int w = 100;
    auto a = NtxIndex::create(path("s.ntx"), nameKey(w), false, names(200, w));
    ASSERT_TRUE(a);
    auto b = NtxIndex::open(path("s.ntx"), nameFields(w), false);
    ASSERT_TRUE(b);
    Model model = modelOf(forward(*b));  // b caches its pages
    // Reads the counter from the file itself, low byte first at offsets 2 and 3, without going
    // through either index object.
    auto version = [&] {
        QFile f(path("s.ntx"));
        f.open(QIODevice::ReadOnly);
        const QByteArray h = f.read(4);
        return quint16(uchar(h[2]) | uchar(h[3]) << 8);
    };
    QString error;
    for (int i = 0; i < 100; ++i) {
        const quint16 before = version();
        // Even steps write through b and odd steps through a, so each object keeps changing a tree
        // that the other has just altered.
        NtxIndex& writer = i % 2 ? *a : *b;
        const Entry e{pad("M" + QByteArray::number(i), w), quint32(1000 + i)};
        ASSERT_TRUE(writer.insert(e, &error)) << error.toStdString();
        // The cast lets the expected value wrap from 65535 to 0 as the stored 16-bit counter does.
        EXPECT_EQ(version(), quint16(before + 1));
        model.insert({e.key, e.recno});
        if (i % 3 == 0) {
            // Copied, because the model entry is erased below. The "M" keys sort before the "N"
            // keys of the build, so the victim is one of the entries added in this loop, and the
            // object that did not do the insert removes it.
            const auto victim = *model.begin();
            ASSERT_TRUE((i % 2 ? *b : *a).remove({victim.first, victim.second}, &error));
            model.erase(model.begin());
        }
    }
    expectSame(*a, model);
    expectSame(*b, model);
    // A rebuild in place is seen too.
    ASSERT_TRUE(b->rebuild(
        0,
        [&](std::vector<Entry>* entries) {
            *entries = {{pad("ONLY", w), 1}};
            return true;
        },
        &error))
        << error.toStdString();
    expectSame(*a, {{pad("ONLY", w), 1}});
    // A file built anew takes the name: those who hold the old one keep it
    // until they open the name again.
    ASSERT_TRUE(NtxIndex::create(path("s.ntx"), nameKey(w), false, {{pad("NEW", w), 2}}));
    expectSame(*a, {{pad("ONLY", w), 1}});
    auto c = NtxIndex::open(path("s.ntx"), nameFields(w), false);
    ASSERT_TRUE(c);
    expectSame(*c, {{pad("NEW", w), 2}});
}

TEST_F(Ntx, TwoProcessesUpdatingOneFileKeepItValid) {
    const int w = 100;
    // The returned object is dropped at once, so no open index is carried across the fork.
    ASSERT_TRUE(NtxIndex::create(path("p.ntx"), nameKey(w), false, {}));
    const int perProcess = 300;
    // Opens its own index in whichever process calls it, and reports failure by its result, since
    // a gtest assertion in the child would not reach the parent. The base keeps record numbers
    // apart (1 to 300 and 100000 to 100299), while both processes use the same 37 keys and so
    // compete for the same pages.
    auto run = [&](quint32 base) {
        auto index = NtxIndex::open(path("p.ntx"), nameFields(w), false);
        if (!index) return false;
        for (int i = 0; i < perProcess; ++i) {
            if (!index->insert({pad("K" + QByteArray::number(i % 37), w), base + quint32(i)},
                               nullptr))
                return false;
            // Every fifth step removes the entry added two steps earlier: i = 4 removes the one
            // from i = 2, i = 9 the one from i = 7. The key is worked out again from i - 2 so that
            // it matches that insert.
            if (i % 5 == 4 && !index->remove({pad("K" + QByteArray::number((i - 2) % 37), w),
                                              base + quint32(i - 2)},
                                             nullptr))
                return false;
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the test program's exit handlers or flushing output
    // buffers copied from the parent.
    if (child == 0) _exit(run(100000) ? 0 : 1);
    // Kept in a variable and asserted only after waitpid, so the child is collected even when the
    // parent's own run fails.
    const bool ours = run(1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Replays what should be left: entries with i % 5 == 2 are gone unless the loop ended before
    // their removal. With 300 steps the last such i is 297, removed at 299, so 240 entries remain
    // per process and 480 in all.
    Model model;
    for (quint32 base : {1u, 100000u})
        for (int i = 0; i < perProcess; ++i)
            if (i % 5 != 2 || i + 2 >= perProcess)
                model.insert({pad("K" + QByteArray::number(i % 37), w), base + quint32(i)});
    auto index = NtxIndex::open(path("p.ntx"), nameFields(w), true);
    ASSERT_TRUE(index);
    expectSame(*index, model);
}

namespace {

// Low byte first. The uchar casts matter because a plain char may be signed, and a byte of 0x80 or
// more would then spread ones into the higher bits.
quint32 get32(const QByteArray& b, int at) {
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 |
           quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
}
void set16(QByteArray& b, int at, quint32 v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8 & 0xFF);
}
void set32(QByteArray& b, int at, quint32 v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}

}  // namespace

TEST_F(Ntx, DamagedFilesAreRefusedWithAMessage) {
    const int w = 100;  // 8 keys a page: a root over 10 leaves
    ASSERT_TRUE(NtxIndex::create(path("good.ntx"), nameKey(w), false, names(80, w)));
    QFile f(path("good.ntx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    const quint32 root = get32(good, 4);
    // The first item begins at byte 20 of a page. An item is a 4-byte child offset, a 4-byte
    // record number and the key, 108 bytes here. So + 4 reaches the record number, + 8 the first
    // key byte and + 108 the next item's child.
    const int firstItem = 2 + 2 * 9;  // count, 9 item offsets
    const quint32 leaf = get32(good, int(root) + firstItem);
    // A child offset of 0 would mean that the root is itself a leaf, and the cases that patch a
    // leaf would then write over the file header.
    ASSERT_GT(leaf, 0u);

    // Each case edits a fresh copy of the good file. An empty field list stands for the matching
    // table; only "table key length" leaves the bytes alone and changes the table instead.
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        QList<FieldLayout> fields;
    } cases[] = {
        {"root past the end", [&](QByteArray& b) { set32(b, 4, quint32(b.size()) + 1024); }, {}},
        {"root off a page", [&](QByteArray& b) { set32(b, 4, root + 10); }, {}},
        {"wrong signature", [](QByteArray& b) { set16(b, 0, 0x1234); }, {}},
        {"cut short", [](QByteArray& b) { b.truncate(1500); }, {}},
        {"header key length",
         [](QByteArray& b) {
             // Key length and item size change together (90 + 8 = 98), so the header still agrees
             // with itself and only the comparison with the 100-byte field can catch it.
             set16(b, 14, 90);
             set16(b, 12, 98);
         },
         {}},
        {"table key length", [](QByteArray&) {}, nameFields(40)},
        {"expression", [](QByteArray& b) { b.replace(22, 6, QByteArray("UPPER(", 6)); }, {}},
        {"child past the end",
         [&](QByteArray& b) { set32(b, int(root) + firstItem, quint32(b.size()) + 4096); },
         {}},
        {"child loop", [&](QByteArray& b) { set32(b, int(root) + firstItem, root); }, {}},
        {"shared child", [&](QByteArray& b) { set32(b, int(root) + firstItem + 108, leaf); }, {}},
        {"count over maximum", [&](QByteArray& b) { set16(b, int(leaf), 200); }, {}},
        {"item outside page", [&](QByteArray& b) { set16(b, int(leaf) + 2, 1000); }, {}},
        {"keys out of order", [&](QByteArray& b) { b[int(leaf) + firstItem + 8] = 'Z'; }, {}},
        {"record number 0", [&](QByteArray& b) { set32(b, int(leaf) + firstItem + 4, 0); }, {}},
        {"free list into the tree", [&](QByteArray& b) { set32(b, 8, leaf); }, {}},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        const QString file = writeFile("bad.ntx", bytes);
        QString error;
        auto index =
            NtxIndex::open(file, c.fields.isEmpty() ? nameFields(w) : c.fields, false, &error);
        // The refusal has to come from open itself, even for damage deep in a leaf, and the
        // message has to name the file.
        EXPECT_FALSE(index) << c.what;
        EXPECT_TRUE(error.contains(file)) << c.what << ": " << error.toStdString();
    }
}

TEST_F(Ntx, DamageAfterOpeningFailsTheCallNotTheProgram) {
    const int w = 100;
    auto index = NtxIndex::create(path("d.ntx"), nameKey(w), false, names(80, w));
    ASSERT_TRUE(index);
    QFile f(path("d.ntx"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const quint32 root = get32(bytes, 4);
    set32(bytes, int(root) + 2 + 2 * 9, root);  // first child is the root itself
    set16(bytes, 2, 999);                       // a new change count: caches drop
    f.seek(0);
    f.write(bytes);
    // Closing flushes QFile's buffer, so the damage is in the file before the index reads it
    // again. The bytes were written over the same file, which the index still has open.
    f.close();
    // first() has no error argument, so a failed read shows as an invalid entry with the reason in
    // lastError.
    EXPECT_FALSE(index->first().valid());
    EXPECT_TRUE(index->lastError().contains("loop")) << index->lastError().toStdString();
    QString error;
    EXPECT_FALSE(index->insert({pad("A", w), 1}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(index->check(&error));
    // Rebuilding repairs the file for every user.
    ASSERT_TRUE(index->rebuild(
        0,
        [&](std::vector<Entry>* entries) {
            *entries = names(80, w);
            return true;
        },
        &error))
        << error.toStdString();
    // The new tree comes from the callback's entries and not from the looping pages, so the same
    // object works again without being reopened.
    EXPECT_TRUE(index->first().valid());
    EXPECT_TRUE(index->check(&error)) << error.toStdString();
}

TEST_F(Ntx, ReadersInAnotherProcessSeeOnlyWholeUpdates) {
    const int w = 100;  // small pages: many splits while the reader walks
    ASSERT_TRUE(NtxIndex::create(path("w.ntx"), nameKey(w), false, {}));
    const int total = 1500;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = NtxIndex::open(path("w.ntx"), nameFields(w), false);
        QRandomGenerator rng(9);
        // A writer that failed to open skips the loop and gives exit code 1, which the parent
        // checks at the end.
        for (int i = 0; writer && i < total; ++i)
            if (!writer->insert(
                    {pad("K" + QByteArray::number(rng.bounded(5000)), w), quint32(i + 1)}, nullptr))
                _exit(1);
        _exit(writer ? 0 : 1);
    }
    auto reader = NtxIndex::open(path("w.ntx"), nameFields(w), true);
    ASSERT_TRUE(reader);
    size_t seen = 0;
    // Walks again until all entries have been seen. The pass limit keeps the test from hanging if
    // the writer stops early.
    for (int pass = 0; seen < size_t(total) && pass < 100000; ++pass) {
        const std::vector<Entry> walk = forward(*reader);
        // Checked before the order, because a read error ends a walk just as the last entry does
        // and would pass for a short index.
        ASSERT_TRUE(reader->lastError().isEmpty()) << reader->lastError().toStdString();
        // Order must be strict in key and then record number, so an entry met twice during a split
        // fails as well. Starting at 1 lets empty and one-entry walks through.
        for (size_t i = 1; i < walk.size(); ++i)
            ASSERT_TRUE(walk[i - 1].key < walk[i].key ||
                        (walk[i - 1].key == walk[i].key && walk[i - 1].recno < walk[i].recno));
        ASSERT_GE(walk.size(), seen);  // entries are only added
        seen = walk.size();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The writer has exited by now, so this walk must find exactly 1500 entries, even if the loop
    // above ran out of passes.
    EXPECT_EQ(forward(*reader).size(), size_t(total));
}
