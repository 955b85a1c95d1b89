#pragma once

namespace qf::rt {

// The toolkit keeps no file of its own. Its file dialogs write their state
// (the folders last visited, the view) to the user's QtProject.conf as they
// close, by its name and past a link there onto whatever it leads to: a
// table, where a home kept on a share lets a member lay one. Called once,
// before any dialog opens; the dialogs then open as they would the first
// time, every time.
void keepNoToolkitSettings();

}  // namespace qf::rt
