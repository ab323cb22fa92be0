#pragma once
// SDL, opened at its first use: a start that plays nothing loads none of it. Every call of
// ours into SDL goes through this table.
#include <SDL2/SDL.h>

#include "support/dl/shared_library.h"

namespace tavro::sdl {

struct Library : dl::OneLibrary {
    Library() : OneLibrary(TAVRO_SONAME_SDL2) {}

    TAVRO_DL_SYMBOL(library, SDL_SetHint);
    TAVRO_DL_SYMBOL(library, SDL_SetHintWithPriority);
    TAVRO_DL_SYMBOL(library, SDL_ResetHint);
    TAVRO_DL_SYMBOL(library, SDL_GetNumAudioDrivers);
    TAVRO_DL_SYMBOL(library, SDL_GetAudioDriver);
    TAVRO_DL_SYMBOL(library, SDL_InitSubSystem);
    TAVRO_DL_SYMBOL(library, SDL_QuitSubSystem);
    TAVRO_DL_SYMBOL(library, SDL_GetError);
    TAVRO_DL_SYMBOL(library, SDL_free);
    TAVRO_DL_SYMBOL(library, SDL_GetNumAudioDevices);
    TAVRO_DL_SYMBOL(library, SDL_GetAudioDeviceName);
    TAVRO_DL_SYMBOL(library, SDL_GetCurrentAudioDriver);
    TAVRO_DL_SYMBOL(library, SDL_GetDefaultAudioInfo);
    TAVRO_DL_SYMBOL(library, SDL_OpenAudioDevice);
    TAVRO_DL_SYMBOL(library, SDL_CloseAudioDevice);
    TAVRO_DL_SYMBOL(library, SDL_PauseAudioDevice);
    TAVRO_DL_SYMBOL(library, SDL_GetAudioDeviceStatus);
    TAVRO_DL_SYMBOL(library, SDL_LockAudioDevice);
    TAVRO_DL_SYMBOL(library, SDL_UnlockAudioDevice);
};

// The table once SDL loaded, or null; dl::Opened<Library>::error() then tells why.
inline const Library* library() {
    return dl::Opened<Library>::get();
}

// The table, where SDL is already running.
inline const Library& api() {
    return *library();
}

}  // namespace tavro::sdl
