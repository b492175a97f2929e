// Node blocks of the code and point lists, and the storage of the stack of
// triples (see lists.h).
#include "ops/structure/lists.h"

#include <algorithm>

#include "ops/contract.h"
#include "ops/work_memory.h"

namespace {

// Blocks grow from 64 nodes to 64 Ki nodes, doubling, so a short list costs
// little and a long one few allocations.
constexpr std::size_t kFirstBlockNodes = 64;
constexpr std::size_t kLargestBlockNodes = std::size_t(1) << 16;

// The nodes of a block start after its header, at the nodes' alignment.
template <typename Node>
constexpr std::size_t header_bytes() {
    return (sizeof(NodeBlock) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
}

}  // namespace

template <typename Node>
Node* list_new_node_slow(NodeList<Node>* list) {
    const std::size_t nodes =
        list->blocks == nullptr ? kFirstBlockNodes : std::min(2 * list->blocks->count, kLargestBlockNodes);
    auto* block = static_cast<NodeBlock*>(work_alloc(header_bytes<Node>() + nodes * sizeof(Node)));
    if (block == nullptr) return nullptr;
    block->next = list->blocks;
    block->count = nodes;
    list->blocks = block;
    Node* n = reinterpret_cast<Node*>(reinterpret_cast<char*>(block) + header_bytes<Node>());
    list->spare = n + 1;
    list->spare_end = n + nodes;
    return n;
}

template <typename Node>
void list_free(NodeList<Node>* list) {
    if (list == nullptr) return;
    for (NodeBlock* b = list->blocks; b != nullptr;) {
        NodeBlock* next = b->next;
        work_free(b);
        b = next;
    }
    *list = NodeList<Node>{};
}

template <typename Node>
void list_delete(NodeList<Node>* list, Node* node) {
    if (list == nullptr || node == nullptr || node == list->end) return;
    Node* s = node->next;
    if (s == list->end) {
        node->next = nullptr;
        list->end = node;
    } else {
        node->value = s->value;
        node->next = s->next;
    }
    s->next = list->freed;
    list->freed = s;
    --list->size;
}

template <typename Node>
void list_clear(NodeList<Node>* list) {
    if (list == nullptr) return;
    NodeBlock* keep = list->blocks;
    if (keep == nullptr) return;
    for (NodeBlock* b = keep->next; b != nullptr;) {
        NodeBlock* next = b->next;
        work_free(b);
        b = next;
    }
    keep->next = nullptr;
    Node* n = reinterpret_cast<Node*>(reinterpret_cast<char*>(keep) + header_bytes<Node>());
    *list = NodeList<Node>{};
    list->blocks = keep;
    list->spare = n;
    list->spare_end = n + keep->count;
}

template CodeNode* list_new_node_slow(CodeList*);
template PointNode* list_new_node_slow(PointList*);
template void list_free(CodeList*);
template void list_free(PointList*);
template void list_delete(CodeList*, CodeNode*);
template void list_delete(PointList*, PointNode*);
template void list_clear(CodeList*);
template void list_clear(PointList*);

int16_t triple_stack_grow(TripleStack* stack) {
    if (stack->count >= stack->limit) return kNoWorkMemory;
    std::size_t grown = stack->capacity == 0 ? 1024 : 2 * stack->capacity;
    grown = std::min(grown, stack->limit);
    // Grown in place where it can be (a large block is moved by remapping
    // its pages, neither copied nor touched again).
    if (grown > SIZE_MAX / sizeof(Triple)) return kNoWorkMemory;
    auto* items = static_cast<Triple*>(work_realloc(stack->items, grown * sizeof(Triple)));
    if (items == nullptr) return kNoWorkMemory;
    stack->items = items;
    stack->capacity = grown;
    return kOk;
}

void triple_stack_free(TripleStack* stack) {
    if (stack == nullptr) return;
    work_free(stack->items);
    stack->items = nullptr;
    stack->count = stack->capacity = 0;
}
