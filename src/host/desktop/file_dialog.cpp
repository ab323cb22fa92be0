/*
 * Builds a native GTK file chooser from a dialog request, runs it and returns the picked paths.
 * The request's save flag wins over its directory flag, and neither means opening files. Filters
 * and the default path are applied before the dialog runs, since the run blocks until the user
 * answers. Any answer other than accept gives an empty list.
 */
#include "host/desktop/file_dialog.h"

#include <memory>

namespace tavro {

namespace {

// gtk_file_chooser_native_new hands over a full reference, so the holder drops it on every return
// path.
struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

// Changes ASCII letters only, so the bytes of a UTF-8 extension such as "é" pass through
// untouched.
std::string upper(std::string s) {
    for (auto& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// A name without a leading slash can only prefill the name field of a save dialog; for opening it
// is ignored. "/home/u/a.txt" is split into the folder "/home/u" and the name "a.txt" when saving,
// and preselects the file when opening.
void apply_default_path(GtkFileChooser* chooser, const DialogRequest& r) {
    const std::string& p = r.default_path;
    if (p.empty()) return;
    if (p.front() != '/') {
        if (r.save) gtk_file_chooser_set_current_name(chooser, p.c_str());
        return;
    }
    // Must come before the split: an existing folder "/tmp/out" is opened itself, not offered as
    // the name "out" inside "/tmp".
    if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
        return;
    }
    std::unique_ptr<gchar, decltype(&g_free)> dir(g_path_get_dirname(p.c_str()), g_free);
    std::unique_ptr<gchar, decltype(&g_free)> base(g_path_get_basename(p.c_str()), g_free);
    gtk_file_chooser_set_current_folder(chooser, dir.get());
    if (r.save) {
        gtk_file_chooser_set_current_name(chooser, base.get());
    } else {
        gtk_file_chooser_set_filename(chooser, p.c_str());
    }
}

}  // namespace

std::vector<std::string> run_file_dialog(GtkWindow* parent, const DialogRequest& r) {
    GtkFileChooserAction action = r.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::unique_ptr<GtkFileChooserNative, Unref> dialog(gtk_file_chooser_native_new(
        r.title.empty() ? nullptr : r.title.c_str(), parent, action, nullptr, nullptr));
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    // GTK does not allow multiple selection in save mode, whatever the request says.
    gtk_file_chooser_set_select_multiple(chooser, !r.save && r.multiple);
    if (r.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& f : r.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();  // owned by the chooser once added
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // Names are case-sensitive here; "MP3" files still match an "mp3" filter.
            for (const auto& e : {ext, upper(ext)}) {
                gtk_file_filter_add_pattern(filter, ("*." + e).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    apply_default_path(chooser, r);
    std::vector<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
        return chosen;
    }
    // The caller owns both the list and each string in it, so the loop frees the strings and
    // g_slist_free only the links.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) {
        chosen.emplace_back(static_cast<const char*>(n->data));
        g_free(n->data);
    }
    g_slist_free(names);
    return chosen;
}

}  // namespace tavro
