# JUCE's module code is compiled exactly once, into juce_shared. Every library,
# executable and test of the project links this target and never a juce::juce_*
# module target itself, so no JUCE translation unit is compiled twice.

add_library(juce_shared STATIC "${CMAKE_CURRENT_LIST_DIR}/juce_shared.cpp")

target_link_libraries(juce_shared
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_audio_basics
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_cryptography
        juce::juce_events
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(juce_shared
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_DARK_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_AU=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_JACK=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

if(WIN32)
    # URL requests go through the system's WinINet; the FFT is JUCE's own.
    target_compile_definitions(juce_shared PUBLIC JUCE_DSP_USE_SHARED_FFTW=0)
else()
    target_compile_definitions(juce_shared PUBLIC
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_ALSA=1
        # The DSP module's FFT loads "libfftw3f.so" (from libfftw3-dev) when an FFT is
        # made; without it JUCE falls back to its own, several times slower transform.
        JUCE_DSP_USE_SHARED_FFTW=1)
endif()

# The DSP module is optimised in debug builds too: unoptimised, JUCE's own FFT (Windows
# loads no FFTW) spent a velocity sweep's alignment in calls of std::complex's operators,
# two minutes of every sweep test under Wine.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp"
    TARGET_DIRECTORY juce_shared
    PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Debug>:-O2>")

# Re-export what users of JUCE's headers need: the module include folders and
# the JUCE_MODULE_AVAILABLE_* definitions that the module targets put on us.
target_compile_definitions(juce_shared INTERFACE
    $<TARGET_PROPERTY:juce_shared,COMPILE_DEFINITIONS>)
target_include_directories(juce_shared INTERFACE
    $<TARGET_PROPERTY:juce_shared,INCLUDE_DIRECTORIES>)

# Debian's JUCE is packaged without its bundled codecs: link the system ones (on Windows
# the ones cmake/WindowsBuild.cmake found).
if(WIN32)
    target_link_libraries(juce_shared PUBLIC FLAC::FLAC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
    target_include_directories(juce_shared BEFORE PRIVATE "${CMAKE_CURRENT_LIST_DIR}/windows-include")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KALVOR_CODECS REQUIRED IMPORTED_TARGET flac)
    find_package(CURL REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(ZLIB REQUIRED)
    target_link_libraries(juce_shared PUBLIC PkgConfig::KALVOR_CODECS CURL::libcurl PNG::PNG JPEG::JPEG ZLIB::ZLIB)
endif()

set_target_properties(juce_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)
