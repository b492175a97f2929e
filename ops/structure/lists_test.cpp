#include "ops/structure/lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "ops/contract.h"
#include "ops/work_memory.h"

namespace {

template <typename Node>
std::vector<int> values(const NodeList<Node>& list) {
    std::vector<int> out;
    for (const Node* n = list.first; n != nullptr && n != list.end; n = n->next) out.push_back(int(n->value));
    return out;
}

// Refuses work storage once `allowed` more allocations have been made.
int allowed = -1;
void refuse_after(int n) {
    allowed = n;
    set_work_memory_hooks({[] { return allowed >= 0 && allowed-- == 0; }, nullptr});
}
void refuse_nothing() {
    allowed = -1;
    set_work_memory_hooks({});
}

TEST(Lists, AppendFindAndDelete) {
    CodeList list;
    EXPECT_EQ(list_find(list.first, list.end, 3), nullptr);  // no nodes yet
    // Enough elements for several blocks.
    std::vector<int> want;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(list_append(&list, i / 4), kOk);
        want.push_back(i / 4);
    }
    EXPECT_EQ(values(list), want);
    EXPECT_EQ(list_size(&list), 1000u);
    EXPECT_EQ(list.end->next, nullptr);

    // Ascending: the first node of a value; none for a value between, below
    // or above the elements.
    CodeNode* n = list_find(list.first, list.end, 7);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(values(list)[28], 7);
    int index = 0;
    for (CodeNode* p = list.first; p != n; p = p->next) ++index;
    EXPECT_EQ(index, 28);
    EXPECT_EQ(list_find(list.first, list.end, 250), nullptr);

    PointList points;
    for (int v : {point_of(1, 2), point_of(1, 9), point_of(4, 0)}) ASSERT_EQ(list_append(&points, v), kOk);
    EXPECT_EQ(list_find(points.first, points.end, point_of(1, 5)), nullptr);
    EXPECT_EQ(list_find(points.first, points.end, point_of(0, 0)), nullptr);
    EXPECT_EQ(list_find(points.first, points.end, point_of(9, 9)), nullptr);
    ASSERT_NE(list_find(points.first, points.end, point_of(4, 0)), nullptr);

    // Deleting a middle element, then the last (its node becomes the
    // sentinel), then appending again; the freed nodes are used again.
    list_delete(&points, points.first->next);
    EXPECT_EQ(values(points), (std::vector<int>{point_of(1, 2), point_of(4, 0)}));
    PointNode* last = points.first->next;
    list_delete(&points, last);
    EXPECT_EQ(points.end, last);
    EXPECT_EQ(values(points), (std::vector<int>{point_of(1, 2)}));
    ASSERT_EQ(list_append(&points, point_of(7, 7)), kOk);
    EXPECT_EQ(values(points), (std::vector<int>{point_of(1, 2), point_of(7, 7)}));
    list_delete(&points, points.first);
    list_delete(&points, points.first);
    EXPECT_EQ(points.first, points.end);
    EXPECT_EQ(list_size(&points), 0u);
    list_delete(&points, points.end);  // the sentinel holds no element
    EXPECT_TRUE(values(points).empty());

    list_free(&list);
    list_free(&points);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list_size(&list), 0u);
    EXPECT_EQ(list_append(static_cast<CodeList*>(nullptr), 1), kNullTable);
}

TEST(Lists, AFailedAppendFreesTheWholeList) {
    // The first block (sentinel and 63 elements) is had; the second is refused.
    for (int failing_block : {0, 1}) {
        CodeList list;
        refuse_after(failing_block);
        int16_t st = kOk;
        int appended = 0;
        while (st == kOk && appended < 200) {
            st = list_append(&list, 5);
            if (st == kOk) ++appended;
        }
        refuse_nothing();
        EXPECT_EQ(st, kNoWorkMemory);
        EXPECT_EQ(appended, failing_block == 0 ? 0 : 63);
        EXPECT_EQ(list.first, nullptr);
        EXPECT_EQ(list.blocks, nullptr);
        EXPECT_EQ(list_size(&list), 0u);
        ASSERT_EQ(list_append(&list, 9), kOk);  // usable again
        EXPECT_EQ(values(list), std::vector<int>{9});
        list_free(&list);
    }
}

TEST(TripleStacks, PushPopGrowAndLimit) {
    TripleStack s;
    Triple t{};
    EXPECT_FALSE(triple_pop(&s, &t));  // empty: false, never an exit
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(triple_push(&s, {int16_t(i), int16_t(-i), 100000 + i}), kOk);
    for (int i = 4999; i >= 0; --i) {
        ASSERT_TRUE(triple_pop(&s, &t));
        ASSERT_EQ(t.row, int16_t(i));
        ASSERT_EQ(t.col, int16_t(-i));
        ASSERT_EQ(t.value, 100000 + i);
    }
    EXPECT_FALSE(triple_pop(&s, &t));

    // A limit, and storage refused: -10 and the stack as it was.
    s.limit = 3;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(triple_push(&s, {1, 1, i}), kOk);
    EXPECT_EQ(triple_push(&s, {2, 2, 2}), kNoWorkMemory);
    EXPECT_EQ(s.count, 3u);
    triple_stack_free(&s);
    s.limit = SIZE_MAX;
    refuse_after(0);
    EXPECT_EQ(triple_push(&s, {1, 1, 1}), kNoWorkMemory);
    refuse_nothing();
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(triple_push(nullptr, {}), kNullTable);
    EXPECT_FALSE(triple_pop(nullptr, &t));
    triple_stack_free(&s);
}

}  // namespace
