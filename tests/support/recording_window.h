// An export window for tests: records every call of the run as a line of text, answers the
// confirmation as told, and lets a test act on a given status text (to cancel, say).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "export/export_window.h"
#include "settings/export_settings.h"

class RecordingWindow : public ExportWindow {
  public:
    RecordingWindow() { SetDefaults(m_settings); }

    void SetStatusText(const std::string& text) override {
        Record("status" + text);  // texts begin with a space
        if (onStatus) onStatus(text);
    }
    void SetTotalRange(int maximum) override { Record("total range " + std::to_string(maximum)); }
    void SetTotalPos(int position) override { Record("total pos " + std::to_string(position)); }
    void SetFileRange(int maximum) override { Record("file range " + std::to_string(maximum)); }
    void SetFilePos(int position) override {
        Record("file pos " + std::to_string(position));
        if (onFilePos) onFilePos(position);
    }
    bool Confirm(const std::string& text) override {
        Record("confirm " + text);
        return answer;
    }
    bool ConfirmMassDeletion(const std::string& text) override {
        Record("mass deletion " + text);
        return massDeletionAnswer;
    }
    bool TrustCertificate(const std::string& text) override {
        Record("trust " + text);
        return trustAnswer;
    }
    ExportSettings Settings() const override { return m_settings; }
    std::vector<std::string> OffersFiles() const override { return offers; }

    // Every recorded line, in order.
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // The recorded lines that begin with `prefix`.
    std::vector<std::string> Events(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : Events())
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        return out;
    }

    ExportSettings& settings() { return m_settings; }

    bool answer = true;
    bool massDeletionAnswer = false;
    bool trustAnswer = false;
    std::vector<std::string> offers;
    std::function<void(const std::string&)> onStatus;
    std::function<void(int)> onFilePos;

  private:
    void Record(std::string line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(line));
    }

    ExportSettings m_settings;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};
