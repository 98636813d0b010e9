// The kit's object serialization framework. A class lists its fields once, in a member
//
//     template <class Archive> void serialize(Archive& ar, unsigned version)
//     { ar.serialize("name", name).serialize("size", size); }
//
// (or in a specialization of zelk_serialization::access<T>), and the same routine reads an
// object from, or writes it to, an XML or a binary document. Fields are matched by position;
// names are written by the XML writer and ignored by the readers. A class declares its current
// version as `static constexpr unsigned serialization_version`, 0 when absent.
#pragma once

#include "base/basic_exception.h"

#include <algorithm>
#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelk_serialization {

// ---- traits -----------------------------------------------------------------------------

template <class T, class = void>
struct class_version {
    static constexpr unsigned value = 0;
};
template <class T>
struct class_version<T, std::void_t<decltype(T::serialization_version)>> {
    static constexpr unsigned value = T::serialization_version;
};

// Specialize for classes that cannot carry a member routine:
//     template <> struct access<Foo> { template <class A> static void serialize(A&, Foo&, unsigned); };
template <class T>
struct access;

template <class T>
struct is_primitive
    : std::bool_constant<std::is_same_v<T, bool> || std::is_same_v<T, short> || std::is_same_v<T, int>
          || std::is_same_v<T, unsigned> || std::is_same_v<T, long> || std::is_same_v<T, double>
          || std::is_same_v<T, wchar_t> || std::is_same_v<T, std::string> || std::is_same_v<T, std::wstring>> {
};

template <class Base>
struct virtual_pointer {
    Base*& pointer;
};
template <class Base>
struct virtual_shared_pointer {
    boost::shared_ptr<Base>& pointer;
};
template <class Base>
virtual_pointer<Base> make_virtual_pointer(Base*& p)
{
    return { p };
}
template <class Base>
virtual_shared_pointer<Base> make_virtual_pointer(boost::shared_ptr<Base>& p)
{
    return { p };
}

template <class T>
struct is_container : std::false_type {
};
template <class T, class A>
struct is_container<std::vector<T, A>> : std::true_type {
};
template <class A, class B>
struct is_container<std::pair<A, B>> : std::true_type {
};
template <class K, class V, class H, class E, class A>
struct is_container<std::unordered_map<K, V, H, E, A>> : std::true_type {
};
template <class K, class V, class C, class A>
struct is_container<std::map<K, V, C, A>> : std::true_type {
};
template <>
struct is_container<boost::filesystem::path> : std::true_type {
};
template <class T>
struct is_container<T*> : std::true_type {
};
template <class T>
struct is_container<boost::shared_ptr<T>> : std::true_type {
};
template <class B>
struct is_container<virtual_pointer<B>> : std::true_type {
};
template <class B>
struct is_container<virtual_shared_pointer<B>> : std::true_type {
};

// A class value: a version precedes its fields in binary, a version attribute in XML.
template <class T>
constexpr bool is_class_value = !is_primitive<T>::value && !is_container<T>::value;

template <class T, class Ar, class = void>
struct has_member_serialize : std::false_type {
};
template <class T, class Ar>
struct has_member_serialize<T, Ar, std::void_t<decltype(std::declval<T&>().serialize(std::declval<Ar&>(), 0u))>>
    : std::true_type {
};

template <class T>
struct is_vector : std::false_type {
};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {
};
template <class T>
struct is_pair : std::false_type {
};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {
};
template <class T>
struct is_map : std::false_type {
};
template <class K, class V, class H, class E, class A>
struct is_map<std::unordered_map<K, V, H, E, A>> : std::true_type {
};
template <class K, class V, class C, class A>
struct is_map<std::map<K, V, C, A>> : std::true_type {
};
template <class T>
struct is_shared : std::false_type {
};
template <class T>
struct is_shared<boost::shared_ptr<T>> : std::true_type {
};
template <class T>
struct is_virtual : std::false_type {
};
template <class B>
struct is_virtual<virtual_pointer<B>> : std::true_type {
};
template <class B>
struct is_virtual<virtual_shared_pointer<B>> : std::true_type {
};

// ---- registered polymorphic classes -------------------------------------------------------

using ClassNames = std::pair<std::string, std::string>;

struct ClassNamesHash {
    size_t operator()(const ClassNames& n) const
    {
        const uint32_t a = static_cast<uint32_t>(std::hash<std::string>()(n.first));
        const uint32_t b = static_cast<uint32_t>(std::hash<std::string>()(n.second));
        return a + 65599u * b;
    }
};

template <class Archive>
class VirtualLoader {
public:
    // The base class the loader was registered for: a registered pair found in a member of
    // another base must not be cast to that member's type.
    const std::type_index base_type;

    // `pointer` holds a Base* (as void*) of the member being read or written.
    virtual void serializer(Archive& ar, void*& pointer, unsigned version) = 0;
    virtual void serializer_shared_ptr(Archive& ar, boost::shared_ptr<void>& pointer, unsigned version) = 0;

protected:
    explicit VirtualLoader(std::type_index base) : base_type(base) {}
    ~VirtualLoader() = default;
};

template <class Base, class Derived, class Archive>
class LoaderImpl final : public VirtualLoader<Archive> {
public:
    LoaderImpl() : VirtualLoader<Archive>(typeid(Base)) {}
    void serializer(Archive& ar, void*& pointer, unsigned version) override;
    void serializer_shared_ptr(Archive& ar, boost::shared_ptr<void>& pointer, unsigned version) override;
};

// The classes an archive reads or writes through a base pointer: a loader for each registered
// (derived, base) name pair. The archive gives throw_unregistered(names) for a pair it lacks.
template <class Archive> class LoaderTable
{
public:
    using Loader = VirtualLoader<Archive>;

    template <class Base, class Derived> void register_classes(Base& base, Derived& derived)
    {
        loaders_[ClassNames(derived.name(), base.Base::name())]
            = boost::make_shared<LoaderImpl<Base, Derived, Archive>>();
    }

    boost::shared_ptr<Loader> get_appropriated_loader(const ClassNames& names)
    {
        auto it = loaders_.find(names);
        if (it == loaders_.end())
            static_cast<Archive&>(*this).throw_unregistered(names);
        return it->second;
    }

protected:
    std::unordered_map<ClassNames, boost::shared_ptr<Loader>, ClassNamesHash> loaders_;
};

// ---- content of one value, shared by every archive ----------------------------------------
// Archives provide: is_reader, serialize(name, value), serialize_primary_type(value),
// serialize_class_fields(value, version), check_count(n), the pointer tables and loaders.

template <class Archive, class T>
void serialize_class_fields(Archive& ar, T& value, unsigned version)
{
    if constexpr (has_member_serialize<T, Archive>::value)
        value.serialize(ar, version);
    else
        access<T>::serialize(ar, value, version);
}

template <class Archive, class T>
void serialize_content(Archive& ar, T& value, unsigned version);

template <class Base, class Loader>
void check_loader_base(const Loader& loader, const ClassNames& names)
{
    if (loader.base_type != std::type_index(typeid(Base)))
        throw common::DocumentError(std::string("The class pair ") + names.first + "_" + names.second
            + " is registered under another base class than the member being read");
}

// The class pair of a registered object: written from the object (empty for none), or read.
template <class Base, class Archive, class Pointer>
ClassNames serialize_class_names(Archive& ar, const Pointer& pointer)
{
    ClassNames names;
    if constexpr (!Archive::is_reader) {
        if (pointer)
            names = ClassNames(pointer->name(), pointer->Base::name());
    }
    ar.serialize("classNames", names);
    return names;
}

template <class Archive, class Base> void serialize_registered(Archive& ar, Base*& pointer, unsigned version)
{
    const ClassNames names = serialize_class_names<Base>(ar, pointer);
    if constexpr (Archive::is_reader) {
        if (names.first.empty() || names.second.empty())
            return;
        auto loader = ar.get_appropriated_loader(names);
        check_loader_base<Base>(*loader, names);
        void* untyped = nullptr;
        try {
            loader->serializer(ar, untyped, version);
        } catch (...) {
            // A partly read object still belongs to the field.
            pointer = static_cast<Base*>(untyped);
            throw;
        }
        pointer = static_cast<Base*>(untyped);
    } else {
        if (!pointer)
            return;
        auto loader = ar.get_appropriated_loader(names);
        void* untyped = static_cast<void*>(pointer);
        loader->serializer(ar, untyped, version);
    }
}

template <class Archive, class Base>
void serialize_registered(Archive& ar, boost::shared_ptr<Base>& pointer, unsigned version)
{
    const ClassNames names = serialize_class_names<Base>(ar, pointer);
    if constexpr (Archive::is_reader) {
        if (names.first.empty() || names.second.empty())
            return;
        auto loader = ar.get_appropriated_loader(names);
        check_loader_base<Base>(*loader, names);
        boost::shared_ptr<void> untyped;
        loader->serializer_shared_ptr(ar, untyped, version);
        pointer = boost::static_pointer_cast<Base>(untyped);
    } else {
        if (!pointer)
            return;
        auto loader = ar.get_appropriated_loader(names);
        boost::shared_ptr<void> untyped = pointer;
        loader->serializer_shared_ptr(ar, untyped, version);
    }
}

template <class Archive, class T>
void serialize_content(Archive& ar, T& value, unsigned version)
{
    if constexpr (is_primitive<T>::value) {
        ar.serialize_primary_type(value);
    } else if constexpr (std::is_same_v<T, boost::filesystem::path>) {
        std::string text;
        if constexpr (!Archive::is_reader)
            text = value.string();
        ar.serialize("path", text);
        if constexpr (Archive::is_reader)
            value = boost::filesystem::path(text);
    } else if constexpr (is_vector<T>::value) {
        unsigned count = static_cast<unsigned>(value.size());
        ar.serialize("size_vect", count);
        if constexpr (Archive::is_reader) {
            ar.check_count(count);
            // Grown element by element: memory follows the data actually read.
            if (value.size() > count)
                value.resize(count);
            const size_t kept = value.size();
            for (size_t i = 0; i < count; ++i) {
                if (i >= kept)
                    value.emplace_back();
                ar.serialize("item", value[i]);
            }
        } else {
            for (auto& item : value)
                ar.serialize("item", const_cast<std::remove_const_t<std::remove_reference_t<decltype(item)>>&>(item));
        }
    } else if constexpr (is_pair<T>::value) {
        ar.serialize("first", const_cast<std::remove_const_t<typename T::first_type>&>(value.first));
        ar.serialize("second", value.second);
    } else if constexpr (is_map<T>::value) {
        using Key = typename T::key_type;
        using Mapped = typename T::mapped_type;
        int count = static_cast<int>(value.size());
        ar.serialize("size", count);
        if constexpr (Archive::is_reader) {
            if (count > 0)
                ar.check_count(static_cast<unsigned>(count));
            for (int i = 0; i < count; ++i) {
                Key key {};
                Mapped mapped {};
                ar.serialize("key", key);
                ar.serialize("Value", mapped);
                value[key] = std::move(mapped);
            }
        } else {
            // Written in ascending key order whatever the container's own order.
            std::vector<std::pair<const Key*, const Mapped*>> entries;
            entries.reserve(value.size());
            for (auto& e : value)
                entries.emplace_back(&e.first, &e.second);
            std::stable_sort(entries.begin(), entries.end(),
                [](const auto& a, const auto& b) { return *a.first < *b.first; });
            for (auto& e : entries) {
                ar.serialize("key", const_cast<Key&>(*e.first));
                ar.serialize("Value", const_cast<Mapped&>(*e.second));
            }
        }
    } else if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_pointer_t<T>;
        ar.template serialize_pointer<Pointee>(value);
    } else if constexpr (is_shared<T>::value) {
        using Pointee = typename T::element_type;
        ar.template serialize_shared_pointer<Pointee>(value);
    } else if constexpr (is_virtual<T>::value) {
        serialize_registered(ar, value.pointer, 0);
    } else {
        serialize_class_fields(ar, value, version);
    }
}

template <class Base, class Derived, class Archive>
void LoaderImpl<Base, Derived, Archive>::serializer(Archive& ar, void*& pointer, unsigned)
{
    if constexpr (Archive::is_reader) {
        Derived* object = nullptr;
        try {
            ar.template serialize_pointer<Derived>(object);
        } catch (...) {
            pointer = static_cast<void*>(static_cast<Base*>(object));
            throw;
        }
        pointer = static_cast<void*>(static_cast<Base*>(object));
    } else {
        Derived* object = dynamic_cast<Derived*>(static_cast<Base*>(pointer));
        if (!object)
            throw common::DocumentError(std::string("The object of class ") + static_cast<Base*>(pointer)->name()
                + " is not of the class registered under that name");
        ar.template serialize_pointer<Derived>(object);
    }
}

template <class Base, class Derived, class Archive>
void LoaderImpl<Base, Derived, Archive>::serializer_shared_ptr(
    Archive& ar, boost::shared_ptr<void>& pointer, unsigned)
{
    if constexpr (Archive::is_reader) {
        boost::shared_ptr<Derived> object;
        ar.template serialize_shared_pointer<Derived>(object);
        pointer = boost::static_pointer_cast<void>(boost::static_pointer_cast<Base>(object));
    } else {
        boost::shared_ptr<Derived> object
            = boost::dynamic_pointer_cast<Derived>(boost::static_pointer_cast<Base>(pointer));
        if (!object)
            throw common::DocumentError(std::string("The object of class ")
                + boost::static_pointer_cast<Base>(pointer)->name()
                + " is not of the class registered under that name");
        ar.template serialize_shared_pointer<Derived>(object);
    }
}

} // namespace zelk_serialization
