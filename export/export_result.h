// What an export run did, for whoever shows it or writes it down: the error bits and, per
// phase, which files went, which did not and why.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct ExportResult {
    // False: nothing was done: two offers files of one remote name (offersNameClash), the data
    // folder's lock file unusable (lockProblem), or else another copy of the program exporting
    // from the same data folder.
    bool started = true;
    std::string lockProblem;  // what is wrong with the lock file, naming it; empty: none
    bool confirmed = false;   // the user said Yes to sending (the run went past the question)
    bool connected = false;   // the login succeeded
    bool cancelled = false;   // a cancel was asked for before the work was done
    uint32_t errors = 0;      // ExportError bits
    std::string refusedName;  // the first photo skipped for its name (ErrPhotoNameRefused)
    // ErrInsecure: why, in a few words, and the fingerprint of a certificate not trusted.
    std::string securityProblem;
    std::string presentedFingerprint;
    std::string repeatedName;     // the path of the first photo skipped because another photo has
                                  // its remote name (ErrPhotoNameRepeated)
    std::string offersNameClash;  // the remote name two offers files share; the run refused
    std::string settingsProblem;  // why the settings could not be read; the run did not start

    std::vector<std::string> photosSent;     // remote names
    std::vector<std::string> photosRefused;  // the server or the local file failed them
    std::vector<std::string> photosCutOff;   // cut off by a cancel or a lost server, or never tried
    std::vector<std::string> deleted;        // vanished photos deleted from the server
    std::vector<std::string> deletionsKept;  // vanished photos left on the server this time
    int deletionsHeldBack = 0;               // of those, kept because the mass deletion was refused
    std::vector<std::string> offersSent;     // local paths
    std::vector<std::string> offersFailed;   // local paths not sent or not found
    // Of those, files that never went because they could not replace the portal's copy: empty
    // or broken (ErrOffersBroken), or much smaller than the last one sent and not confirmed
    // (ErrOffersShrunk). The portal keeps what it had.
    std::vector<std::string> offersBroken;
    std::vector<std::string> offersShrunk;
    // Remote names of offers files that a cut-off run had left moved aside (NAME.old) and this
    // run's login put back under their names.
    std::vector<std::string> offersRestored;
    uint64_t bytesSent = 0;  // of the files sent whole
    // The look at the server's folder: whether a whole listing was had, the photos sent again
    // because the server lacked them (or held another size), those recorded as sent because the
    // server held them as they are, and photo files there that nothing here accounts for.
    bool serverChecked = false;
    std::vector<std::string> photosResent;
    std::vector<std::string> photosAdopted;
    std::vector<std::string> serverLeftovers;
    std::string journalProblem;  // why the run's journal entry could not be written; empty: written
    std::time_t startTime = 0;
    std::time_t endTime = 0;

    // What to fix, in the words of the things themselves: the paths, hosts and causes behind the
    // report's lines ("nie znaleziono pliku z ofertami /x/oferty.xml: nie ma takiego pliku").
    std::vector<std::string> facts;

    bool Clean() const { return started && !cancelled && errors == 0; }
    // The run did all it was asked: it reached the server, nothing failed, nothing was held back
    // and no cancel came. Whichever face shows the run says "Eksport zakończony pomyślnie" only
    // then.
    bool Succeeded() const { return Clean() && connected && deletionsHeldBack == 0; }
};
