#pragma once
// A sound source on a scene object: one clip played (and restarted) with `play`, looping or
// not, and any number of overlapping one-shots. Switching the component off, or its object
// inactive, stops everything it plays; switching it on plays `clip` again when `playOnEnable`
// is set (also when it first goes live in the scene).

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class AudioSource final : public Component {
public:
    std::shared_ptr<AudioClip> clip;  ///< what `play` plays (content: the sound's name)
    float volume = 1.f;               ///< [Limit: 0 … 1] changes reach playing sounds next frame
    bool  loop = false;               ///< for `play`; one-shots never loop
    bool  playOnEnable = false;

    /// Plays `clip` from its start, cutting off an earlier `play`; nothing while not live.
    void  play();
    /// Stops everything this source plays, one-shots included.
    void  stop();
    /// The clip started by `play` still sounds.
    bool  isPlaying() const;
    /// Plays `oneShot` once at volume × `volumeScale`, over whatever else plays; nothing while
    /// not live; a null clip logs an error line.
    void  playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.f);
    float time() const;  ///< [Unit: s] position of the clip started by `play`

    static void describe(Fields<AudioSource>& f);

protected:
    void onLiveChanged(bool live) override;

private:
    VoiceId voice_ = 0;  ///< the voice of `play`
};

}  // namespace engine
