#pragma once

#include "config/Commands.h"
#include "config/Dialogs.h"
#include "display/FrameImages.h"
#include "display/Odometer.h"
#include "display/Tray.h"
#include "fileaccess/FileSystem.h"
#include "fileaccess/FileTable.h"

#include <QWidget>
#include <array>
#include <chrono>
#include <memory>

class QGroupBox;

namespace hitvane {

class HeldInput;
class LineField;
class OdometerWheels;

namespace layout {
struct Control;
}

// The program's one window: four sections of four fields each inside the
// outer frame, the three odometer wheels and the buttons LOAD, SAVE, DEFAULT
// and EXIT. It holds everything the commands work on.
class Counter : public QWidget, public EditorView {
    Q_OBJECT
public:
    // When the window first shows. AtCreation puts it on the screen,
    // maximised, before its controls are made, so that the window manager
    // maps it while they are; its first paint comes after them and shows
    // them all.
    enum class Showing { AtStartUp, AtCreation };

    // The operator's boxes, the files, the desktop's tray and the clock of
    // DEFAULT's stamp (empty: the system's) must outlive the window.
    Counter(Dialogs &dialogs, FileSystem &files, TrayBackend &tray, Clock clock = {},
            Showing showing = Showing::AtStartUp);
    ~Counter() override;

    // Runs once after creation: the window shows maximised (unless it did
    // at creation), LOAD runs as if clicked, and the tray icon goes up.
    void startUp();

    // EditorView: frame captions and field texts are the raw texts; an "&"
    // shows as itself and never makes an access key.
    Sections sections() const override;
    void setSections(const Sections &sections) override;
    void setBorderCaption(const QString &caption) override;
    void takeInSections(const Sections &sections) override;

    // Ends the program as a close does, from anywhere: also from inside a
    // command that waits for a file or shows a modal box. The window closes
    // (the tray icon goes), a file operation that waits is abandoned (a
    // replacement is thrown away, the old file stays whole), every open box
    // answers as if cancelled, and the event loops return.
    void endProgram();
    // Shows the window again from the tray: out of the minimised state into
    // the one it had before, raised and active.
    void bringToFront();
    // True once the window was closed, by any means.
    bool isClosing() const { return m_closing; }

    // Serves the window once while a command has waited `waited` for a file:
    // its timer, painting and the quit signals go on, and clicks and keys are
    // held back for after the command. For the first quarter second Qt holds
    // them; from then on a close of the window and EXIT go on, and
    // HeldInput holds the rest (a box of the command's own drops them, as
    // any box drops input meant for the window behind it). False once the
    // window is closing: the wait is given up.
    bool serveWhileWaiting(std::chrono::milliseconds waited);

public slots:
    // One step of the odometer, then the tray icon's update.
    void timerTick();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void runLoad();
    void runSave();
    void runDefault();
    // Hands the clicks and keys held during the last command's waits to
    // their controls (see HeldInput).
    void replayHeldInput();

private:
    struct Controls;

    void setUpWindow();
    void showMaximisedNow();
    Controls createControls();
    void showControls(const Controls &controls);
    QWidget *createControl(const layout::Control &control, QWidget *container,
                           Controls &controls);
    void describeForScreenReaders();
    void describeBorder();
    void stackControls(const Controls &controls);
    void setFocusOrder(const Controls &controls);
    void connectCommands(const Controls &controls);
    void startTimer1();

    CommandContext context();
    // Runs command with the window's context, unless another runs already
    // (a screen reader can press a button while a box of another is open).
    void runCommand(void (*command)(CommandContext &));

    Dialogs &m_dialogs;
    FileSystem &m_files;
    TrayBackend &m_tray;
    Clock m_clock;

    FrameImages m_images;

    EditorState m_state;
    FileTable m_fileTable;
    OdometerState m_odometer;
    bool m_closing = false;
    bool m_commandRuns = false; // a command never starts inside another
    std::unique_ptr<HeldInput> m_heldInput; // while a command waits long

    QGroupBox *m_border = nullptr;
    std::array<QGroupBox *, 4> m_sectionFrames{};        // Server, Secure, Client, ClientPage
    std::array<std::array<LineField *, 4>, 4> m_fields{}; // by section, then line
    OdometerWheels *m_wheels = nullptr;
    QWidget *m_exit = nullptr;
};

} // namespace hitvane
