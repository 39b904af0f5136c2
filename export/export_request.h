// What an export run is asked to do: the settings, the offers files and how its two questions
// are answered. The run copies what it needs at its start.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "settings/export_settings.h"

struct ExportRequest {
    // Answers a Yes/No question of the run; true for Yes. Called on the run's thread, it may
    // block until a person has answered.
    using Question = std::function<bool(const std::string& text)>;

    // Who runs the export ("okno", "wiersz poleceń"), for the run journal; empty: no entry.
    std::string face;
    ExportSettings settings;
    std::vector<std::string> offers;  // offers files, sent in this order
    int photoConnections = 1;         // FTP connections the photos may go over at once (>= 1)
    // "Do wysłania N plików (...)\nCzy kontynuować?"; empty answers Yes.
    Question confirm;
    // The mass-deletion question (caption "Uwaga!!!", "Nie" the default); empty answers No.
    Question confirmMassDeletion;
    // Whether to send an offers file much smaller than the last one sent under its name
    // (caption "Uwaga!!!", "Nie" the default); empty answers No: the portal keeps its copy.
    Question confirmOffersShrink;
    // Whether to trust a server certificate that does not verify (caption "Uwaga!!!", "Nie" the
    // default); empty answers No.
    Question trustCertificate;
    // A certificate (SHA-256 fingerprint) the user trusts for the server from this run on.
    std::string trustedFingerprint;
    // The server's folder is listed once and compared with what was sent (ServerCheck); false
    // for a server whose listing is unusable.
    bool serverCheck = true;
    // A first login that finds no server (no answer, no route, no name: a network not up yet) is
    // tried again this many times, this many seconds apart, holding the data folder all along.
    int connectRetries = 0;
    int retryDelaySeconds = 300;
};
