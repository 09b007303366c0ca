#pragma once

#include "config/Commands.h"
#include "display/FrameImages.h"
#include "display/FramePacer.h"
#include "display/Odometer.h"
#include "display/Tray.h"
#include "fileaccess/Dialogs.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/FileTable.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace hitvane {

namespace layout {
struct Control;
}

// What the window talks to outside itself. A null pointer or an empty clock
// means the real one: Qt's dialogs, the host's files, the desktop's tray and
// the system clock. Whatever is handed in must outlive the window.
struct CounterDeps {
    Dialogs *dialogs = nullptr;
    FileSystem *fileSystem = nullptr;
    TrayBackend *tray = nullptr;
    Clock clock;
};

// The program's one window: four sections of four fields each inside the
// outer frame, the three odometer wheels and the buttons LOAD, SAVE, DEFAULT
// and EXIT. It holds everything the commands work on.
class Counter : public QWidget, public EditorView {
    Q_OBJECT
public:
    explicit Counter(CounterDeps deps = {}, QWidget *parent = nullptr);
    ~Counter() override;

    // Runs once after creation: the program's folder becomes the working
    // directory, drive C: is made where missing (with the host's files
    // only), the window shows maximised, LOAD runs as if clicked, and the
    // tray icon goes up.
    void startUp();

    // EditorView: frame captions and field texts are the raw texts; an "&"
    // shows as itself and never makes an access key.
    Sections sections() const override;
    void setSections(const Sections &sections) override;
    QString borderCaption() const;
    void setBorderCaption(const QString &caption) override;

    // Ends the program as a close does, from anywhere: also from inside a
    // command that waits for a file or shows a modal box. The window closes
    // (the tray icon goes), a file operation that waits is abandoned (a
    // replacement is thrown away, the old file stays whole), every open box
    // answers as if cancelled, and the event loops return.
    void endProgram();
    // True once the window was closed, by any means.
    bool isClosing() const { return m_closing; }

    const EditorState &editorState() const { return m_state; }
    const OdometerState &odometer() const { return m_odometer; }
    const FrameImages &images() const { return m_images; }
    // The handle the tray requests name the window by.
    std::uint32_t trayHandle() const { return m_hwnd; }
    QTimer *timer1() const { return m_timer1; }

public slots:
    // One step of the odometer, then the tray's modify request.
    void timerTick();
    // Puts the newest pictures on the wheels now. The ticks change the
    // wheels' pictures through the wheel pacer, at most once per frame of
    // the screen and at the latest one frame after the tick.
    void presentWheels();

    void runLoad();
    void runSave();
    void runDefault();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Controls;

    void useDependencies(const CounterDeps &deps);
    void setUpWindow();
    Controls createControls();
    QWidget *createControl(const layout::Control &control, QWidget *container,
                           Controls &controls);
    void stackControls(const Controls &controls);
    void setFocusOrder(const Controls &controls);
    void connectCommands(const Controls &controls);
    void startTimer1();

    void describeForScreenReaders();
    void enterProgramFolder();
    void makeDriveC();
    void showFrame(int wheel, int frame);
    bool showNewestWheels();
    void sendTrayDelete();
    CommandContext context();

    FrameImages m_images;
    // The wheels' pictures for the window's device pixel ratio.
    WheelPictures m_wheelPictures;

    std::unique_ptr<Dialogs> m_ownDialogs;
    std::unique_ptr<FileSystem> m_ownFileSystem;
    std::unique_ptr<TrayBackend> m_ownTray;
    Dialogs *m_dialogs = nullptr;
    FileSystem *m_fileSystem = nullptr;
    TrayBackend *m_tray = nullptr;
    Clock m_clock;

    EditorState m_state;
    FileTable m_files;
    OdometerState m_odometer;
    std::uint32_t m_hwnd = 0;
    bool m_trayDeleteSent = false;
    bool m_closing = false;

    QGroupBox *m_border = nullptr;
    std::array<QGroupBox *, 4> m_sectionFrames{};        // Server, Secure, Client, ClientPage
    std::array<std::array<QLineEdit *, 4>, 4> m_fields{}; // by section, then line
    QLabel *m_units = nullptr;
    QLabel *m_tens = nullptr;
    QLabel *m_hundreds = nullptr;
    // Per wheel (units, tens, hundreds): the digit the ticks put on it and
    // the one it shows; kOwnZero before its first change.
    static constexpr int kOwnZero = -1;
    static constexpr int kStale = -2; // a picture drawn for another density
    std::array<int, 3> m_wheelDigits{kOwnZero, kOwnZero, kOwnZero};
    std::array<int, 3> m_wheelShown{kOwnZero, kOwnZero, kOwnZero};
    FramePacer m_wheelPacer;
    QTimer *m_timer1 = nullptr;
};

} // namespace hitvane
