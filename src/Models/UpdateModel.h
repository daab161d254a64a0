#ifndef UPDATEMODEL_H
#define UPDATEMODEL_H

#include "framework/GitlModel.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class QNetworkReply;

// The state of replacing the program by a newer version: the version the last
// check offered, the download of its installer on a thread of its own, and the
// start of that installer. A process-wide singleton living in the GUI thread.
class UpdateModel : public QObject, public GitlModel<UpdateModel>
{
    Q_OBJECT

public:
    // (percent, code): code 0 progress, 200 finished (percent 100), -2 the
    // transfer failed, was cancelled or refused, -3 the installer file cannot
    // be written, -4 the installer cannot be started.
    using ProgressCallback = std::function<void(int percent, int code)>;

    static constexpr int CodeProgress = 0;
    static constexpr int CodeFinished = 200;
    static constexpr int CodeTransferFailed = -2;
    static constexpr int CodeWriteFailed = -3;
    static constexpr int CodeInstallFailed = -4;
    static constexpr int DefaultIdleTimeoutMs = 30000;
    static constexpr qint64 DefaultMaxInstallerBytes = qint64(1) << 30;
    static constexpr int DefaultHeadTimeoutMs = 5000;
    static constexpr qint64 DefaultReadAheadBytes = 8 * 1024 * 1024;
    static constexpr const char* InstallerFileName = "install.exe";

    static UpdateModel* getInstance();

    // Stores version and downUrl when both are given; true when version is
    // not the running one.
    bool needUpdate(std::string version, std::string downUrl);

    // Starts the download of the offered version's installer. When no other
    // version is offered or a download runs, it returns false and the
    // callback gets -2. Answers of earlier downloads never reach the callback.
    bool startDownload(ProgressCallback callback);

    // Aborts the running download, which then reports -2.
    void CancelDownload();
    // At shut-down: cancels a running download and waits until deadline for
    // its thread, and for a writer's thread it left behind; false when one
    // of them still runs then.
    bool stopDownload(QDeadlineTimer deadline);

    // Starts the installer completely downloaded in this run and ends the
    // process with code 0. Without such an installer, or when it cannot be
    // started, it logs why and returns false.
    bool Install();

    // The share of a transfer in whole percent, 0 to 100; 0 while the total is
    // unknown (-1) or 0. The arithmetic of calcPercent.
    static int percentOf(qint64 bytesReceived, qint64 bytesTotal);

    // The installer's place in the program folder.
    static QString installerPath();
    // A download that receives less than a few KiB in this time has stalled
    // and ends with -2 (DefaultIdleTimeoutMs unless a test changes it).
    static void setIdleTimeoutMs(int ms);
    // A body larger than this is no installer: announced or received, it ends
    // the download with -2.
    static void setMaxInstallerBytes(qint64 bytes);
    // A response head not complete this long after the request went out ends
    // the download with -2 (DefaultHeadTimeoutMs unless a test changes it).
    static void setHeadTimeoutMs(int ms);
    // How far the download may run ahead of its file before the rest waits
    // in the socket: a fast server then waits for a slow disk instead of
    // filling memory (DefaultReadAheadBytes unless a benchmark changes it;
    // 0: the network is held back from the first byte, as it once was).
    static void setReadAheadBytes(qint64 bytes);
    bool isDownloading() const;

public slots:
    // The one place where the bar's share is computed: reports the share of
    // the running download's installer that has reached its file (code 0),
    // once per percent, from any thread. bytesReceived counts only bytes
    // written to the file and bytesTotal is the length the response head
    // announced, -1 for none, as the download thread gives them. Fed from
    // elsewhere (the reply's downloadProgress), it still counts no byte the
    // file has not taken and takes no other total, so a body of unknown length
    // stays at 0 %. Nothing is reported once the file takes no more bytes (a
    // failed write, a refusal, a cancel, the end): a failure keeps the last
    // share of what was written.
    void calcPercent(qint64 bytesReceived, qint64 bytesTotal);

private:
    UpdateModel();

    // alreadyDownloaded: the installer of version is here from an earlier run.
    // generation: the number startDownload gave this download.
    void runDownload(std::string url, std::string version, bool alreadyDownloaded, int generation);
    int transfer(const std::string& url, int generation);
    // Hands an answer to the callback in the GUI thread, unless a later
    // download has started since.
    void post(int generation, int percent, int code);
    bool cancelRequested() const;
    // What calcPercent knows of the running transfer, under m_lock: opened
    // once the response head is accepted, closed when the file takes no
    // more bytes.
    void openProgress(int generation, qint64 announced);
    void noteWritten(qint64 total);
    void closeProgress();

    ProgressCallback m_progressCallback;
    std::string m_newestVersion;
    std::string m_currentVersion;
    std::string m_downUrl;
    QNetworkReply* m_reply = nullptr;
    // Counts the starts of downloads; only the GUI thread touches it.
    int m_generation = 0;
    // The thread of the last download; joined by the next start and by
    // stopDownload, both in the GUI thread.
    std::thread m_thread;

    // Guards the members above that the download thread shares (not the
    // callback, which only the GUI thread touches) and the flags below.
    mutable std::mutex m_lock;
    bool m_downloading = false;
    // A transfer runs or is about to: set for a download that will send a
    // request, cleared when its reply is gone.
    bool m_transferring = false;
    bool m_cancelRequested = false;
    bool m_installerComplete = false;
    // m_thread runs its body; m_threadEnded tells when that is over.
    bool m_threadRunning = false;
    std::condition_variable m_threadEnded;
    // The running transfer as calcPercent sees it.
    struct Progress
    {
        int generation = 0;
        bool open = false;     // the file takes bytes: shares may be reported
        qint64 written = 0;    // bytes that reached the file
        qint64 announced = -1; // the length the head announced; -1 for none
        int lastPercent = -1;
    } m_progress;
};

#endif // UPDATEMODEL_H
