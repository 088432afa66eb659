/*
 * Checks the array classes for value storage and for arrays that own what their pointers refer to.
 * The value tests show that elements go in and out as copies and that a bad index raises an
 * exception without changing the array. The owning tests build Tracked objects through Fill, and
 * each object writes its id into the fixture's log as it dies. The log then shows which elements
 * were deleted, in which order and how often.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/common/CLArray.h"

namespace {

// Expects GetAt/RemoveAt with a bad index to raise the standard out-of-range error and its text.
template <typename F>
void ExpectBadSubscript(F&& call) {
    try {
        call();
        // Reached only when the call did not throw. The failure is non-fatal, so later checks in
        // the same test still run.
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

struct Record {
    int id;
    std::string name;
};

TEST(CLArrayElementTest, AddCopiesInAndGetAtCopiesOut) {
    C_CLElementArray<Record> array;
    Record r{1, "one"};
    EXPECT_EQ(array.Add(r), 0);
    // The caller's record changes after Add, so a stored reference would read "changed" at index 0
    // while a stored copy still reads "one".
    r.name = "changed";
    EXPECT_EQ(array.Add(Record{2, "two"}), 1);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetAt(0).name, "one");
    EXPECT_EQ(array.GetAt(1).id, 2);
}

TEST(CLArrayElementTest, RemoveShiftsAndEmpties) {
    C_CLElementArray<int> array;
    for (int v : {10, 20, 30}) {
        array.Add(v);
    }
    array.RemoveAt(1);
    ASSERT_EQ(array.GetCount(), 2);
    // Index 1 was freed by removing 20, so 30 must have moved down from index 2.
    EXPECT_EQ(array.GetAt(1), 30);
    array.RemoveAll();
    EXPECT_EQ(array.GetCount(), 0);
}

TEST(CLArrayElementTest, BadIndexRaisesOutOfRange) {
    C_CLElementArray<int> array;
    array.Add(1);
    ExpectBadSubscript([&] { array.GetAt(-1); });
    ExpectBadSubscript([&] { array.GetAt(1); });
    ExpectBadSubscript([&] { array.RemoveAt(1); });
    EXPECT_EQ(array.GetCount(), 1);
}

TEST(CLArrayElementTest, AppendCopiesInOrderAndReturnsCountBefore) {
    C_CLElementArray<int> target;
    target.Add(1);
    C_CLElementArray<int> source;
    for (int v : {2, 3, 4}) {
        source.Add(v);
    }
    // Append is given the source through the interface, so it has to work without knowing the
    // concrete array class.
    const I_CLArray<int>& other = source;
    EXPECT_EQ(target.Append(other), 1);
    ASSERT_EQ(target.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(target.GetAt(i), i + 1);
    }
    EXPECT_EQ(source.GetCount(), 3);

    // Appending to itself doubles the array once.
    EXPECT_EQ(source.Append(source), 3);
    // The source held 2, 3, 4. The count must be read once before copying, because a loop that
    // tested the growing count would never end. The result is 2, 3, 4, 2, 3, 4.
    ASSERT_EQ(source.GetCount(), 6);
    EXPECT_EQ(source.GetAt(3), 2);
    EXPECT_EQ(source.GetAt(5), 4);
}

// An element that writes its id to a log when it is destroyed.
struct Tracked {
    Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
    ~Tracked() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

// Holds the log that the elements write to. The arrays are locals of the test bodies, so they are
// destroyed before the fixture and its log.
class CLArrayOwningTest : public ::testing::Test {
protected:
    // Fills array with elements 0..count-1.
    template <typename Array>
    void Fill(Array& array, int count) {
        for (int i = 0; i < count; ++i) {
            array.Add(new Tracked(i, &destroyed));
        }
    }
    std::vector<int> destroyed;
};

TEST_F(CLArrayOwningTest, RemoveAtDestroysOnlyThatElement) {
    C_CLArray<Tracked*> array;
    Fill(array, 3);
    array.RemoveAt(1);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    ASSERT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetAt(1)->id, 2);
}

TEST_F(CLArrayOwningTest, RemoveAllDestroysInIndexOrderAndSkipsNull) {
    C_CLArray<Tracked*> array;
    Fill(array, 2);
    array.Add(nullptr);
    array.Add(new Tracked(7, &destroyed));
    array.RemoveAll();
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 7}));
    EXPECT_EQ(array.GetCount(), 0);
}

TEST_F(CLArrayOwningTest, DestructorDestroysWhatIsLeft) {
    {
        C_CLArray<Tracked*> array;
        Fill(array, 3);
        // Deletes element 0 at once; the closing brace then deletes 1 and 2, which gives the order
        // 0, 1, 2.
        array.RemoveAt(0);
    }
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));
}

TEST_F(CLArrayOwningTest, RangeRemovalDestroysTheRange) {
    C_CLCustomArray<I_CLArray<Tracked*>, Tracked*, Tracked*, 1> array;
    Fill(array, 5);
    // The arguments are a first index and a count: three elements from index 1 on are 1, 2 and 3,
    // which leaves 0 and 4.
    array.RemoveAt(1, 3);
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetAt(0)->id, 0);
    EXPECT_EQ(array.GetAt(1)->id, 4);

    array.RemoveAt(2, 0);  // an empty range at the end
    array.RemoveAt(0, 0);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(destroyed.size(), 3u);
}

TEST_F(CLArrayOwningTest, BadIndexOrRangeDestroysNothing) {
    C_CLArray<Tracked*> array;
    Fill(array, 3);
    ExpectBadSubscript([&] { array.GetAt(3); });
    ExpectBadSubscript([&] { array.RemoveAt(-1); });
    ExpectBadSubscript([&] { array.RemoveAt(3); });
    // Index 2 is valid, but two elements from there would end at 4, past the count of 3. The whole
    // call must be refused before anything is deleted.
    ExpectBadSubscript([&] { array.RemoveAt(2, 2); });
    ExpectBadSubscript([&] { array.RemoveAt(-1, 1); });
    ExpectBadSubscript([&] { array.RemoveAt(0, -1); });
    // An empty range may start at the count itself but not beyond it, so 4 is refused with three
    // elements.
    ExpectBadSubscript([&] { array.RemoveAt(4, 0); });
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(array.GetCount(), 3);
}

// Mixed removals through the interface and the destructor: every element exactly once.
TEST_F(CLArrayOwningTest, EveryElementDestroyedExactlyOnce) {
    {
        C_CLArray<Tracked*> array;
        Fill(array, 8);
        I_CLArray<Tracked*>& items = array;
        items.RemoveAt(7);
        // After 7 is gone this removes 2, 3 and 4, and the next call removes 0. Elements 1, 5 and
        // 6 are left for the destructor.
        array.RemoveAt(2, 3);
        items.RemoveAt(0);
        EXPECT_EQ(items.GetCount(), 3);
    }
    std::vector<int> sorted = destroyed;
    // The elements die in the order 7, 2, 3, 4, 0, 1, 5, 6. Sorting makes a missing or doubled id
    // visible whatever the order.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    destroyed.clear();
    {
        C_CLArray<Tracked*> array;
        Fill(array, 2);
        array.RemoveAll();
        // The second call finds an empty array; a pointer kept after the first call would be
        // deleted twice and appear twice in the log.
        array.RemoveAll();
    }
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1}));
}

}  // namespace
