#pragma once

#include "engine/AudioPlayerNet.h"
#include "engine/DrumSynthNet.h"
#include "engine/MessageFifo.h"
#include "engine/MixerNet.h"

/** The message queues between the engine's audio-player, drum-synth and mixer modules and
    their callers. Built by static initialisation before main(), in the order declared
    here, each announcing itself in the log; they live until the process exits. */
namespace enginequeues
{
    extern MessageFifo<AudioPlayerNet::DataIn> audioPlayerIn;
    extern MessageFifo<AudioPlayerNet::DataOut> audioPlayerOut;
    extern MessageFifo<DrumSynthNet::DataIn> drumSynthIn;
    extern MessageFifo<DrumSynthNet::DataOut> drumSynthOut;
    extern MessageFifo<MixerNet::DataIn> mixerIn;
    extern MessageFifo<MixerNet::DataIn> mixerSecondIn;
    extern MessageFifo<MixerNet::DataOut> mixerOut;
} // namespace enginequeues
