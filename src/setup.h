#pragma once
namespace tavro {
class App;
// Creates and registers the shared state; throws CommandError with the failure's text.
void setup_app(App& app);
}  // namespace tavro
