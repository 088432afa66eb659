/*
 * Puts a name into the location entry of a GTK 3 file chooser that this process has on show.
 * TypeIntoNativeOpenDialog fills a table of functions from the libraries already loaded, walks the
 * mapped top-level windows with Visit until a chooser widget turns up, and emits that widget's
 * "location-popup" signal with the name. It returns false, having emitted nothing, where a
 * library, a function or the chooser is absent. GTK is not thread-safe, so the call belongs on the
 * thread that runs GTK.
 */
#include "platform/qt/NativeDialogName.h"

#include <dlfcn.h>

#include <cstddef>

namespace platform::qt {

namespace {

// GLib's and GTK's own types, as their headers declare them; the libraries are the ones Qt's GTK
// platform theme loaded, reached without linking them.
using GType = std::size_t;
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
using GtkCallback = void (*)(void* widget, void* data);

// A library of the process, where it is loaded; the handle keeps it loaded while it is used.
class Loaded {
public:
    // RTLD_NOLOAD gives a handle only if the library is already in the process, and null
    // otherwise; a handle counts as one more reference, which the destructor gives back.
    explicit Loaded(const char* name) : handle_(dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {}
    ~Loaded() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    // A copy would close the same handle twice.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    template <typename Function>
    Function* Get(const char* symbol) const {
        // An absent library and an absent symbol both give null, so callers need to check only the
        // pointers.
        return handle_ != nullptr ? reinterpret_cast<Function*>(dlsym(handle_, symbol)) : nullptr;
    }

private:
    void* handle_;
};

struct Gtk {
    GList* (*listToplevels)();
    void (*listFree)(GList*);
    int (*mapped)(void*);
    GType (*containerType)();
    GType (*chooserWidgetType)();
    int (*isA)(void*, GType);
    void (*forall)(void*, GtkCallback, void*);
    void (*emitByName)(void*, const char*, ...);
};

// The file chooser widget inside the widget, breadth of the tree searched; null where none is.
struct Search {
    const Gtk* gtk;
    void* found;
};

void Visit(void* widget, void* data) {
    auto* search = static_cast<Search*>(data);
    const Gtk& gtk = *search->gtk;
    // gtk_container_forall cannot be stopped from its callback: after a hit the remaining siblings
    // still arrive here, and this keeps the first match.
    if (search->found != nullptr || widget == nullptr) {
        return;
    }
    // Tested before the container type, because a chooser widget is itself a container and would
    // be descended into.
    if (gtk.isA(widget, gtk.chooserWidgetType()) != 0) {
        search->found = widget;
        return;
    }
    if (gtk.isA(widget, gtk.containerType()) != 0) {
        gtk.forall(widget, &Visit, search);
    }
}

}  // namespace

bool TypeIntoNativeOpenDialog(const QString& name) {
    const Loaded gtkLibrary("libgtk-3.so.0");
    const Loaded gobject("libgobject-2.0.so.0");
    const Loaded glib("libglib-2.0.so.0");
    const Gtk gtk{gtkLibrary.Get<GList*()>("gtk_window_list_toplevels"),
                  glib.Get<void(GList*)>("g_list_free"),
                  gtkLibrary.Get<int(void*)>("gtk_widget_get_mapped"),
                  gtkLibrary.Get<GType()>("gtk_container_get_type"),
                  gtkLibrary.Get<GType()>("gtk_file_chooser_widget_get_type"),
                  gobject.Get<int(void*, GType)>("g_type_check_instance_is_a"),
                  gtkLibrary.Get<void(void*, GtkCallback, void*)>("gtk_container_forall"),
                  gobject.Get<void(void*, const char*, ...)>("g_signal_emit_by_name")};
    if (gtk.listToplevels == nullptr || gtk.listFree == nullptr || gtk.mapped == nullptr ||
        gtk.containerType == nullptr || gtk.chooserWidgetType == nullptr || gtk.isA == nullptr ||
        gtk.forall == nullptr || gtk.emitByName == nullptr) {
        return false;
    }
    GList* const toplevels = gtk.listToplevels();
    Search search{&gtk, nullptr};
    for (const GList* window = toplevels; window != nullptr && search.found == nullptr;
         window = window->next) {
        if (gtk.mapped(window->data) != 0) {
            Visit(window->data, &search);
        }
    }
    // Frees the list's nodes only; the widgets belong to GTK, so the one found is still usable
    // below.
    gtk.listFree(toplevels);
    if (search.found == nullptr) {
        return false;
    }
    // Held in a local so that the bytes outlive the emission, which passes a bare pointer.
    const QByteArray text = name.toUtf8();
    gtk.emitByName(search.found, "location-popup", text.constData());
    return true;
}

}  // namespace platform::qt
