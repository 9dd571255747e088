// The add-in's own small containers and holders: a linked list whose nodes
// come from the COM task allocator, a map that remembers the order in which
// keys were added, and holders that close an opened database object or
// delete an object handed over by the host.
#pragma once
#include <objbase.h>
#include <map>
#include <new>
#include <stdexcept>
#include <utility>

// Position of an element during a walk over a Lst or CMap; null past the end.
struct ContainerPosition;
typedef ContainerPosition* POSITION;

// Doubly linked list that owns copies of its values, in insertion order.
template <class T>
class Lst {
    struct Node {
        T value;
        Node* next;
        Node* prev;
    };

public:
    Lst() = default;
    Lst(const Lst&) = delete;
    Lst& operator=(const Lst&) = delete;
    virtual ~Lst()
    {
        while (m_head != nullptr) {
            Node* next = m_head->next;
            FreeNode(m_head);
            m_head = next;
        }
        m_tail = nullptr;
        m_count = 0;
    }

    // Appends a copy of the value. When the node cannot be allocated (or the
    // value not copied) the exception leaves and the list is unchanged.
    POSITION AddTail(T value)
    {
        void* memory = CoTaskMemAlloc(sizeof(Node));
        if (memory == nullptr)
            throw std::bad_alloc();
        Node* node;
        try {
            node = new (memory) Node{std::move(value), nullptr, m_tail};
        } catch (...) {
            CoTaskMemFree(memory);
            throw;
        }
        if (m_tail != nullptr)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
        return ToPosition(node);
    }

    POSITION GetHeadPosition() const { return ToPosition(m_head); }
    POSITION GetTailPosition() const { return ToPosition(m_tail); }

    // The value at `position`; moves `position` to the next node.
    T& GetNext(POSITION& position) const
    {
        Node* node = FromPosition(position);
        position = ToPosition(node->next);
        return node->value;
    }

    // Unlinks and frees the first node and returns its value. The list must
    // not be empty.
    T RemoveHead()
    {
        if (m_head == nullptr)
            throw std::logic_error("Lst::RemoveHead on an empty list");
        Node* node = m_head;
        T value(std::move(node->value));
        m_head = node->next;
        if (m_head != nullptr)
            m_head->prev = nullptr;
        else
            m_tail = nullptr;
        --m_count;
        FreeNode(node);
        return value;
    }

    bool IsEmpty() const { return m_head == nullptr; }
    int GetCount() const { return m_count; }

private:
    static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* FromPosition(POSITION position) { return reinterpret_cast<Node*>(position); }
    static void FreeNode(Node* node)
    {
        node->~Node();
        CoTaskMemFree(node);
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};

// Map from unique keys to values; walks follow the order in which keys were
// first set. Keys are ordered by their operator< (int by value, CString by
// code unit, case-sensitive). The map owns its elements and key copies, never
// its values: a pointer value is neither deleted nor closed.
template <class K, class ARG_K, class V, class ARG_V>
class CMap {
public:
    struct Elem {
        K key;
        V value;
    };

    CMap() = default;
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    virtual ~CMap() { DeleteElements(); }

    // Replaces the value of an existing key (the element keeps its place),
    // else appends a new element. On an allocation failure the map is
    // unchanged.
    void SetAt(ARG_K key, ARG_V value)
    {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->value = value;
            return;
        }
        Elem* element = new Elem{key, value};
        typename Index::iterator entry;
        try {
            entry = m_index.emplace(element->key, element).first;
        } catch (...) {
            delete element;
            throw;
        }
        try {
            m_elements.AddTail(element);
        } catch (...) {
            m_index.erase(entry);
            delete element;
            throw;
        }
    }

    // The element of the key, or null.
    Elem* Lookup(ARG_K key) const
    {
        auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : found->second;
    }

    int GetCount() const { return m_elements.GetCount(); }
    bool IsEmpty() const { return m_elements.IsEmpty(); }

    POSITION GetStartPosition() const { return m_elements.GetHeadPosition(); }
    void GetNextAssoc(POSITION& position, K& key, V& value) const
    {
        Elem* element = m_elements.GetNext(position);
        key = element->key;
        value = element->value;
    }

    // Removes every element; the values are untouched.
    void RemoveAll()
    {
        m_index.clear();
        DeleteElements();
    }

private:
    typedef std::map<K, Elem*> Index;

    void DeleteElements()
    {
        while (!m_elements.IsEmpty())
            delete m_elements.RemoveHead();
    }

    Index m_index;
    Lst<Elem*> m_elements;
};

// Holds one opened database object and closes it (T::close, status ignored)
// when the holder goes or is filled again.
template <class T>
class ArxPtr {
public:
    ArxPtr() = default;
    explicit ArxPtr(T* object) : m_object(object) {}
    ArxPtr(const ArxPtr&) = delete;
    ArxPtr& operator=(const ArxPtr&) = delete;
    virtual ~ArxPtr() { Close(); }

    // Closes what is held and gives the address of the pointer for an open
    // call to fill.
    T** operator&()
    {
        Close();
        return &m_object;
    }
    operator T*() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    void Close() noexcept
    {
        T* object = m_object;
        m_object = nullptr;
        if (object != nullptr) {
            try {
                object->close();
            } catch (...) {
            }
        }
    }

    T* m_object = nullptr;
};

// Owns one heap object that the host handed over and deletes it when the
// owner goes or is filled again.
template <class T>
class DelPtr {
public:
    DelPtr() = default;
    explicit DelPtr(T* object) : m_object(object) {}
    DelPtr(const DelPtr&) = delete;
    DelPtr& operator=(const DelPtr&) = delete;
    virtual ~DelPtr() { Delete(); }

    T** operator&()
    {
        Delete();
        return &m_object;
    }
    operator T*() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    void Delete()
    {
        T* object = m_object;
        m_object = nullptr;
        delete object;
    }

    T* m_object = nullptr;
};
