#include "engine/MessageQueues.h"

// All seven in one unit: within a unit, static initialisation follows the order of
// definition, so their log lines always come in this order.
MessageFifo<AudioPlayerNet::DataIn> enginequeues::audioPlayerIn;
MessageFifo<AudioPlayerNet::DataOut> enginequeues::audioPlayerOut;
MessageFifo<DrumSynthNet::DataIn> enginequeues::drumSynthIn;
MessageFifo<DrumSynthNet::DataOut> enginequeues::drumSynthOut;
MessageFifo<MixerNet::DataIn> enginequeues::mixerIn;
MessageFifo<MixerNet::DataIn> enginequeues::mixerSecondIn;
MessageFifo<MixerNet::DataOut> enginequeues::mixerOut;
