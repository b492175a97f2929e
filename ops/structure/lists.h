// Code lists, point lists and the stack of triples: the containers of the
// boundary tracers and the edge searches.
//
// Lists. A list is a chain of nodes ending in an empty node, the sentinel:
// appending writes the value into the sentinel and links a new empty
// sentinel behind it, so a walk runs from `first` along the links up to, not
// including, `end`. Code nodes hold one byte (a chain code, or four packed
// into a byte); point nodes one 32-bit point, (row << 16) | column. Nodes
// come from blocks that the list owns (work storage, growing as the list
// grows), so appending a node is a store and a pointer bump.
//
//   list_append(list, value)     0; -2 list null; -10 no memory for a node:
//                                the whole list is then freed (empty, as
//                                before its first append)
//   list_free(list)              gives back every block; the list is empty
//   list_clear(list)             empties the list, keeping its newest (largest)
//                                block for the nodes of the next appends
//   list_find(first, end, value) in a list sorted ascending: the first node
//                                holding value, or null; the sentinel (end)
//                                is the stop marker, so its value is written
//   list_delete(list, node)      removes node's element: its successor's
//                                element and link are copied into it and the
//                                successor goes back to the list; deleting
//                                the last element makes its node the sentinel
//   list_size(list)              the number of elements
//
// Points: point_of(row, column), point_row(p), point_col(p).
//
// Stack of triples (row, column 16-bit, value 32-bit), a growable array:
//   triple_push(stack, t)   0; -2 stack null; -10 when the stack cannot grow
//                           or would hold more than stack->limit triples
//                           (the stack is then as it was)
//   triple_pop(stack, &t)   true and the top triple, or false when empty
//   triple_stack_free(stack) gives back its storage; the stack is empty
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct CodeNode {
    uint8_t value;
    CodeNode* next;
};

struct PointNode {
    int32_t value;
    PointNode* next;
};

constexpr int32_t point_of(int row, int col) {
    return int32_t(uint32_t(uint16_t(row)) << 16 | uint16_t(col));
}
constexpr int16_t point_row(int32_t p) {
    return int16_t(uint32_t(p) >> 16);
}
constexpr int16_t point_col(int32_t p) {
    return int16_t(uint32_t(p) & 0xFFFFu);
}

// A block of nodes owned by a list.
struct NodeBlock {
    NodeBlock* next;
    std::size_t count;
};

template <typename Node>
struct NodeList {
    Node* first = nullptr;  // the first element's node; the sentinel when empty; null before any append
    Node* end = nullptr;    // the sentinel
    // Storage: the blocks, the unused nodes of the newest one, nodes given back.
    NodeBlock* blocks = nullptr;
    Node* spare = nullptr;
    Node* spare_end = nullptr;
    Node* freed = nullptr;
    std::size_t size = 0;
};

using CodeList = NodeList<CodeNode>;
using PointList = NodeList<PointNode>;

// A new node for the list from its blocks (out of line: the next block).
template <typename Node>
Node* list_new_node_slow(NodeList<Node>* list);

template <typename Node>
inline Node* list_new_node(NodeList<Node>* list) {
    if (list->freed != nullptr) {
        Node* n = list->freed;
        list->freed = n->next;
        return n;
    }
    if (list->spare != list->spare_end) return list->spare++;
    return list_new_node_slow(list);
}

template <typename Node>
void list_free(NodeList<Node>* list);

template <typename Node, typename V>
inline int16_t list_append(NodeList<Node>* list, V value) {
    if (list == nullptr) return -2;
    if (list->end == nullptr) {
        Node* s = list_new_node(list);
        if (s == nullptr) return -10;
        s->next = nullptr;
        list->first = list->end = s;
    }
    Node* s = list_new_node(list);
    if (s == nullptr) {
        list_free(list);
        return -10;
    }
    s->next = nullptr;
    list->end->value = static_cast<decltype(Node::value)>(value);
    list->end->next = s;
    list->end = s;
    ++list->size;
    return 0;
}

template <typename Node, typename V>
inline Node* list_find(Node* first, Node* end, V value) {
    if (first == nullptr || end == nullptr) return nullptr;
    const auto v = static_cast<decltype(Node::value)>(value);
    end->value = v;
    Node* n = first;
    while (n->value < v) n = n->next;
    return n != end && n->value == v ? n : nullptr;
}

template <typename Node>
void list_delete(NodeList<Node>* list, Node* node);

template <typename Node>
void list_clear(NodeList<Node>* list);

// Appends in a loop through local copies of the list's ends, so that the
// stores into nodes (bytes, for code lists, may alias anything) do not make
// the loop reload them. start() first; done() writes the list back (also
// after a failed append, which has freed the list).
template <typename Node>
struct ListAppender {
    NodeList<Node>* list;
    Node* end = nullptr;
    Node* spare = nullptr;
    Node* spare_end = nullptr;
    std::size_t size = 0;
    bool reuse = false;  // nodes given back by list_delete come first
    bool failed = false;

    explicit ListAppender(NodeList<Node>* l) : list(l) {}
    // Makes the sentinel when the list has none; false without memory.
    bool start() {
        if (list->end == nullptr) {
            Node* s = list_new_node(list);
            if (s == nullptr) return false;
            s->next = nullptr;
            list->first = list->end = s;
        }
        load();
        return true;
    }
    template <typename V>
    bool append(V value) {
        Node* n;
        if (spare != spare_end && !reuse) {
            n = spare++;
        } else {
            store();
            n = list_new_node(list);
            if (n == nullptr) {
                list_free(list);
                failed = true;
                load();
                return false;
            }
            load();
        }
        n->next = nullptr;
        end->value = static_cast<decltype(Node::value)>(value);
        end->next = n;
        end = n;
        ++size;
        return true;
    }
    // Appends k values, linking the nodes of a block in one pass.
    template <typename V>
    bool append_run(const V* v, int k) {
        while (k > 0) {
            if (spare == spare_end || reuse) {
                if (!append(*v)) return false;
                ++v, --k;
                continue;
            }
            const int m = int(std::min<std::ptrdiff_t>(k, spare_end - spare));
            Node* e = end;
            Node* n = spare;
            for (int j = 0; j < m; ++j, ++n) {
                e->value = static_cast<decltype(Node::value)>(v[j]);
                e->next = n;
                e = n;
            }
            e->next = nullptr;
            end = e;
            spare = n;
            size += std::size_t(m);
            v += m;
            k -= m;
        }
        return true;
    }
    void done() {
        if (!failed) store();
    }

  private:
    void load() {
        end = list->end;
        spare = list->spare;
        spare_end = list->spare_end;
        size = list->size;
        reuse = list->freed != nullptr;
    }
    void store() {
        list->end = end;
        list->spare = spare;
        list->spare_end = spare_end;
        list->size = size;
    }
};

template <typename Node>
inline std::size_t list_size(const NodeList<Node>* list) {
    return list->size;
}

struct Triple {
    int16_t row, col;
    int32_t value;
};

struct TripleStack {
    Triple* items = nullptr;
    std::size_t count = 0, capacity = 0;
    std::size_t limit = SIZE_MAX;  // the most triples it may hold
};

int16_t triple_stack_grow(TripleStack* stack);

inline int16_t triple_push(TripleStack* stack, Triple t) {
    if (stack == nullptr) return -2;
    if (stack->count == stack->capacity || stack->count >= stack->limit) {
        const int16_t st = triple_stack_grow(stack);
        if (st != 0) return st;
    }
    stack->items[stack->count++] = t;
    return 0;
}

inline bool triple_pop(TripleStack* stack, Triple* t) {
    if (stack == nullptr || stack->count == 0) return false;
    *t = stack->items[--stack->count];
    return true;
}

void triple_stack_free(TripleStack* stack);
