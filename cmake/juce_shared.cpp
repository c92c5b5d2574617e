// The JUCE module sources are added to this library by the module targets it links;
// this file only gives the library a source of its own.
