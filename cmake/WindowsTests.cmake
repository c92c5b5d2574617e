# Which tests the Windows build runs under Wine (`make windows-test`). Every test program is
# built; the lists below say what is left out on Windows, and why.
#
# Not tested under Wine at all: the system's own file dialog, which the studio shows on
# Windows wherever a chooser asks for it (a test cannot answer it; every chooser is made in
# app/FileChoosers.h, and the test programs ask it for the framework's browser window
# instead). Where Wine behaves unlike Windows and no test can stage the Windows behaviour
# (a folder renamed with a file open inside it, paths past 260 UTF-16 units, vertical
# blanks, the shell's selection in a folder window, the C runtime's invalid-parameter
# handler), the studio's own check is tested at the platform layer instead.

# Test sources that are Linux only by nature, left out of the Windows build of their
# programs (paths from the source root):
set(KALVOR_LINUX_ONLY_TEST_SOURCES
    # They start the fake module as a POSIX process, signal and wait for it.
    tools/fakemodule/tests/FakeModuleCommandLine.test.cpp
    # A file's content changed between reads by the kernel (fanotify's permission events);
    # a failing write goes to /dev/full.
    app/tests/JsonFilesLinux.test.cpp
    # Named pipes (mkfifo) and device files (/dev/zero) where a file is expected.
    app/tests/SpecialFiles.test.cpp
    main/tests/HostileKitsPosix.test.cpp
    pluginhost/bulk/tests/BulkCapturePresetJsonLinux.test.cpp
    pluginhost/bulk/tests/DestinationKitCheckLinux.test.cpp
    # Symbolic links among the presets: the mingw C++ library makes none, and Wine reads
    # through a link as though it were its target. And a FIFO among them.
    pluginhost/bulk/tests/BulkCapturePresetStoreLinux.test.cpp
    # The plug-in host's folder moves with XDG_CONFIG_HOME (its Windows side is
    # PluginHostFoldersWindows.test.cpp).
    pluginhost/engine/tests/PluginHostFoldersLinux.test.cpp
    # Debian's unzip lists a kit archive, beside the framework's own reading of it.
    kit/tests/KitArchiveLinux.test.cpp
    # Allocations counted by replacing the allocator through glibc's own entry points
    # (testsupport/HeapOperations.h).
    sound/tests/FatSamplesPlayer.test.cpp
    engine/tests/DiskStreamerAllocations.test.cpp
    engine/tests/SynthesiserAllocations.test.cpp
    pluginhost/engine/tests/PluginRealtimeProcessorAllocations.test.cpp)

# Every test of these programs lies in those sources, so on Windows they are built and run
# but hold no test: kalvor_sound_player_tests, kalvor_engine_allocation_tests,
# kalvor_disk_streamer_allocation_tests and kalvor_pluginhost_live_allocation_tests
# (allocations counted through glibc).

# Single tests left out of the Windows run, as GoogleTest patterns, each with its reason.
set(KALVOR_WINDOWS_LEFT_OUT_TESTS)

# kalvor_windows_leave_out(<reason> <pattern>...)
macro(kalvor_windows_leave_out reason)
    list(APPEND KALVOR_WINDOWS_LEFT_OUT_TESTS ${ARGN})
endmacro()

kalvor_windows_leave_out("A write is made to fail by a cap on file sizes (RLIMIT_FSIZE, testsupport/FileSizeLimit.h), which Windows does not have."
    SampleFileWriters.AFailedWriteFailsTheRender
    SoundProjectFile.AFailedSaveLeavesTheTargetAsItWas
    SoundExport.AnArchiveCutShortLeavesTheOldOne
    LegacyKitConversion.FailedWriteRemovesTheConversionFolder
    KitJsonFiles.WriteFailuresNameTheFile
    KitArchive.WriteCutShortByTheDiskFails
    ProjectShare.CopyCutShortByTheDiskFails
    KitViewAppearance.AnUnusablePictureChangesNothing
    KitView.AFailedWriteLeavesKitDocumentPadsAndRevisionAsTheyWere
    KitView.TheKitWriterChecksWhatItWrites
    KitViewAdding.AFailedCaptureWriteLeavesTheDocumentAsItWas
    KitViewEdits.AFailedRemovalWritePutsTheInstrumentsBackAndReleasesNothing
    SettingsFile.SaveThatCannotWriteEverythingLeavesThePreviousFileWhole
    SettingsFile.FailedSaveOfAppliedSettingsPutsTheAddressBack
    CleanMixFile.FailedWriteLeavesThePreviousContentAndNoTemporaryFile
    CaptureWavFiles.AWriteThatDoesNotReachTheDiskWholeFails
    CaptureWavFiles.AFailedMonoRewriteLeavesTheStereoFile
    AutomaticPluginSampler.AReportCutShortStopsTheSweep
    BulkCapturePresetStore.AWriteThatDoesNotLandLeavesEveryFileAsItWas
    CapturePageTest.SweepFailuresExplainThemselvesAndLeaveNothing)

# Takes the Linux-only sources out of every program, once all folders are added.
function(kalvor_drop_linux_only_test_sources)
    set(dropped)
    foreach(source IN LISTS KALVOR_LINUX_ONLY_TEST_SOURCES)
        list(APPEND dropped "${CMAKE_SOURCE_DIR}/${source}")
    endforeach()

    kalvor_collect_targets("${CMAKE_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(sourceDir ${target} SOURCE_DIR)
        if(NOT sources)
            continue()
        endif()

        set(kept)
        foreach(source IN LISTS sources)
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
            if(NOT path IN_LIST dropped)
                list(APPEND kept "${source}")
            endif()
        endforeach()
        set_property(TARGET ${target} PROPERTY SOURCES ${kept})
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kalvor_drop_linux_only_test_sources)

kalvor_windows_leave_out("HTTPS: Debian has no OpenSSL for mingw to make the fake module's certificate, and WinINet trusts only the system's certificate authorities."
    HttpExchange.HttpsVerifiesTheModulesCertificate)

kalvor_windows_leave_out("Links to files and dangling links: Wine shows a Unix link to a file as the file itself and a dangling link as nothing at all (GetFileAttributesW reads through them, where Windows reads the link), and Wine makes no link through CreateSymbolicLinkW. Links to folders, which Wine shows as Windows does (a folder that is a reparse point), are tested everywhere."
    PlatformFiles.RenameNeverReplacesADanglingLink
    PlatformFiles.EntryChecksDoNotFollowLinks
    FileEntries.LinksToFilesAndDanglingLinksAreLinks
    KitFolderSave.ADraftPassesOverLinksToFiles
    KitFolderSave.RefusesSoundProjectsThatAreSymbolicLinksIntoTheKit
    KitFolderSave.RefusesALinkedKitFileAndADanglingTarget
    ProjectShare.ALinkToAFileDressesUpNoOtherFile
    PictureFiles.ALinkToAPictureIsAsGoodAsThePicture
    KitSaveTargets.ADanglingLinkTakesTheName
    # With them, names holding a backslash, which on Windows is a separator.
    KitArchive.LinkedFilesAndNamesWithBackslashesAreRefused
    KitUploadScan.RefusesLinkedFilesAndNamesWithBackslashes)

kalvor_windows_leave_out("Wine cannot remove a Unix link to a folder: RemoveDirectoryW and DeleteFileW both fail on it (Windows removes the link itself)."
    FileEntries.RemovingALinkLeavesWhatItLeadsTo
    FolderWalk.RemovingAFolderRemovesTheLinksInIt)

kalvor_windows_leave_out("Linux only by nature: the framework's ALSA device type, the FFT through FFTW (the Windows build uses the framework's own)."
    AudioDevice.OpensTheSilentAlsaDeviceThroughTheFrameworksOwnDeviceType
    SampleSimilarityAnalysis.TransformsRunOnFftwWhileTheAnalysisRuns)

kalvor_windows_leave_out("Wine's WinINet neither applies a receive time-out set on the handle InternetOpen returns (where the framework sets it; Wine takes only the connect time-out there) nor ends a call waiting in HttpEndRequest when another thread closes the request handle, as Windows does; so a client that gives up, by time-out or cancellation, still waits for the module's late reply."
    HttpExchange.SilenceBeyondTheTimeOutGivesNoReply
    HttpExchange.CancellingAbortsAnExchangeThatWaitsForItsReply
    KitUpload.CancellingDuringAChunkAbortsItAndAbandonsTheTransfer
    # The journey's cancel while the module holds the transfer check's reply, the same wait.
    KitExportJourney.CancelKitTransferWhileConnectingEndsSilentlyAndDuringTheUploadWithAReport)

kalvor_windows_leave_out("The framework's typeface made from font data on Windows takes the face's name from the font's name table but leaves its style empty, where the test expects \"Regular\"."
    StudioFonts.MonospacedTypefaceIsTheEmbeddedShareTechMono)

kalvor_windows_leave_out("It makes a hundred thousand files, which under Wine, where every file-system call goes through the Wine server, takes longer than ctest's 300 seconds."
    KitUploadScan.AcceptsAHundredThousandFilesButNotOneMore)

kalvor_windows_leave_out("The framework keeps every VST3 library it has opened loaded until the process ends, and Windows (Wine too) refuses to delete a loaded DLL, so a plug-in's bundle cannot be removed after it was described."
    PluginCatalog.CreatesInstancesLaterOnTheMessageThread
    CapturePageTest.AFailedLoadLeavesOnlyTheWayBack
    BulkCapturePageTest.APluginThatCannotBeCreatedIsReported)

kalvor_windows_leave_out("The test places the view past the right edge of the screens, so that the display's own pointer (which the view reads for auto-scrolling while a drag lasts) never falls on it; but the framework's Windows peer asks WindowFromPoint whether a point is in its window (ComponentPeer::contains), and under Wine no window is found outside the screens (the peer's contains is false even at the view's centre), so a press given to the peer reaches no component and the drag never starts. Placed on the screen, the test would meet the live pointer and the windows of the test programs running beside it."
    KitViewDrag.PointerDragsMoveShareAndLeaveNoHints)
