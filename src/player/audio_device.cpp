/*
 * Sends each call to the one backend that open() obtained: a returned device holds either pulse_
 * or sdl_, and the other methods branch on pulse_ alone, so sdl_ is used without a check of its
 * own.
 */
#include "player/audio_device.h"

namespace tavro {

std::unique_ptr<AudioDevice> AudioDevice::open(const std::string& name, Callback callback,
                                               void* user) {
    std::unique_ptr<AudioDevice> d(new AudioDevice());
    if (sdl::current_driver() == "pulseaudio") {
        d->pulse_ = pulse::PlaybackStream::open(name, callback, user);
        if (d->pulse_) return d;
    }
    // Also reached when the driver is PulseAudio but its stream did not open.
    d->sdl_ = sdl::AudioDevice::open(name, callback, user);
    if (!d->sdl_) return nullptr;
    return d;
}

void AudioDevice::start() {
    if (pulse_) {
        pulse_->start();
    } else {
        sdl_->start();
    }
}

void AudioDevice::pause() {
    if (pulse_) {
        pulse_->pause();
    } else {
        sdl_->pause();
    }
}

void AudioDevice::drop_buffered() {
    if (pulse_) pulse_->drop_buffered();
}

bool AudioDevice::lost() {
    return pulse_ ? pulse_->lost() : sdl_->lost();
}

AudioDevice::Lock::Lock(AudioDevice& d) {
    if (d.pulse_) {
        pulse_.emplace(*d.pulse_);
    } else {
        sdl_.emplace(*d.sdl_);
    }
}

}  // namespace tavro
