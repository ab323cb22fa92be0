#pragma once
namespace tavro {
class App;
class HeadlessHost;
// Registers the headless host's platform services (fakes of the window system; the
// session's own programs and file manager unless TAVRO_FAKE_OPENER=1) and the host
// operations through which tests drive them.
void install_headless_platform(App& app, HeadlessHost& host);
}  // namespace tavro
