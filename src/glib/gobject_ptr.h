#pragma once

// Owning holders for GObject-based handles (cairo's: cairo/cairo_ptr.h).
//
// The floating-reference trap: some GObjects (GtkWidget and other
// GInitiallyUnowned types) are born with a "floating" reference that the first
// container to take them sinks. Holding one with a plain g_object_unref would
// free an object that a container still uses, or leak it when nobody sinks
// it. TakeGObject therefore sinks a floating reference before adopting it,
// and WrapGObject adds a reference of its own to an object someone else owns.
// Widgets placed inside a container die with it and are not held here.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace glib {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Adopts a new reference (sinking it first when it is floating).
template <typename T>
GObjectPtr<T> TakeGObject(T* object) {
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    return GObjectPtr<T>(object);
}

// Adds a reference to an object owned elsewhere.
template <typename T>
GObjectPtr<T> WrapGObject(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr<T>(object);
}

}  // namespace glib
