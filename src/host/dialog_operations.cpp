/*
 * Registers one handler under two names, dialog-open and dialog-save, which differ in the save
 * flag given to the decoder; the caller's label and the body are checked before the chooser is
 * asked.
 */
#include "host/dialog_operations.h"

#include <stdexcept>

namespace tavro {

void add_dialog_operations(HostOperations& ops, DialogChooser choose) {
    for (bool save : {false, true}) {
        ops.add(save ? "dialog-save" : "dialog-open",
                [choose, save](App& a, const Json& body, const std::string& caller) {
                    if (!a.config().knows_window(caller)) {
                        return Reply::error("window label `" + caller +
                                            "` is not part of the configuration");
                    }
                    DialogRequest r;
                    try {
                        r = decode_dialog_request(body, save);
                    } catch (const std::invalid_argument& e) {
                        return Reply::error(e.what());
                    }
                    // A cancelled dialog is a success too: its empty list goes through
                    // dialog_answer.
                    return Reply{true, dialog_answer(r, choose(r, caller)).dump()};
                });
    }
}

}  // namespace tavro
