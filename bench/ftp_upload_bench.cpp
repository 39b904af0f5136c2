// Uploads every regular file of a folder, in name order, to an FTP server over one
// connection, the way the export run sends its photos. Used by bench/ftp_upload.sh.
//   ftp_upload_bench SERVER USER PASSWORD FOLDER
// SERVER may carry the port ("127.0.0.1:2121"). Exit code 0 when every file was sent.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "export/upload_file.h"
#include "net/inet.h"
#include "net/net_client.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SERVER USER PASSWORD FOLDER\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[4]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    if (!InternetGlobalInit()) {
        std::fprintf(stderr, "libcurl did not start\n");
        return 1;
    }
    CNetClient client;
    if (!client.Connect(argv[1], 0, argv[2], argv[3], kInternetServiceFtp,
                        "Mozilla/4.0 (compatible; )")) {
        std::fprintf(stderr, "connect failed: %u\n", client.m_lastError);
        return 1;
    }
    int failed = 0;
    uintmax_t bytes = 0;
    for (const fs::path& file : files) {
        const uintmax_t size = fs::file_size(file);
        TransferProgress progress;
        if (UploadFile(client, file.filename().string(), file.string(), 0, &progress))
            bytes += size;
        else
            ++failed;
    }
    bool closed = true;
    for (InternetHandle h : {client.m_hRequest, client.m_hConnect, client.m_hInternet})
        if (h) closed = InternetCloseHandle(h) && closed;
    InternetGlobalCleanup();
    std::printf("%zu files, %ju bytes sent, %d failed\n", files.size(), bytes, failed);
    return failed == 0 && closed ? 0 : 1;
}
