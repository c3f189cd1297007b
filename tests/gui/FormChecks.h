// Checks of the main form shared by the standard and the brimel-200 GUI tests: widget tree,
// texts, fonts, groups, initial states, connections, slot table and a legibility check.
// Each test executable includes this header once and adds "moc_FormChecks.cpp".
#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>
#include <iterator>
#include <memory>

#include "GuiTestKit.h"

// Selects which of the two builds a check describes; each table row keeps its standard value in
// one field and, where the B200 build differs, its own value in a second field that this value
// picks.
enum class FormVariant { Standard, B200 };

namespace formchecks {

// Says in which builds a row's object or connection exists. applies() turns it into a yes or no
// for a given FormVariant, so a row marked for one build only is expected to be absent from the
// other.
enum In { Both, StdOnly, B200Only };

// One object of the form: kind (exact class), where it sits, and its initial text.
struct ObjectRow {
    // Object name looked up with findChild on the whole window; it is also added to the set of
    // expected names, so any named widget not listed here is reported as foreign.
    const char *name;
    const char *kind;       // exact class name in the standard build
    const char *kind200;    // in the brimel-200 build when it differs, else nullptr
    const char *parent;     // object name of the parent widget
    const char *text;       // initial text, nullptr when not a text-bearing control
    const char *text200;    // text in the brimel-200 build when it differs
    const char *parent200;  // parent in the brimel-200 build when it differs
    // With StdOnly or B200Only, the object must be missing in the other build; finding it there is
    // reported as a problem rather than skipped.
    In in;
};

// Texts of the window's controls. "top" rows sit on the central widget.
inline const ObjectRow kObjects[] = {
    {"labelTitle_2", "QLabel", nullptr, "centralwidget", nullptr, nullptr, nullptr, Both},
    {"label_3", "QLabel", nullptr, "centralwidget", "ACTIVE INPUT:", nullptr, nullptr, Both},
    {"rbInA", "QRadioButton", nullptr, "centralwidget", "PORT A [TOP]", nullptr, nullptr, Both},
    {"rbInB", "QRadioButton", nullptr, "centralwidget", "PORT B [BOT]", nullptr, nullptr, Both},
    {"lblWarning", "QLabel", nullptr, "centralwidget", "", nullptr, nullptr, Both},
    {"label_10", "QLabel", nullptr, "centralwidget", "AUTO SWITCH:", nullptr, nullptr, Both},
    {"autoSwEn", "QRadioButton", nullptr, "centralwidget", "ENABLE", nullptr, nullptr, Both},
    {"autoSwDis", "QRadioButton", nullptr, "centralwidget", "DISABLE", nullptr, nullptr, Both},
    {"label_12", "QLabel", nullptr, "centralwidget", " PRIORITY:", nullptr, nullptr, Both},
    {"bPrioNorm", "QRadioButton", nullptr, "centralwidget", "NORMAL", nullptr, nullptr, Both},
    {"pPrioForce", "QRadioButton", nullptr, "centralwidget", "FORCED", nullptr, nullptr, Both},
    {"label_6", "QLabel", nullptr, "centralwidget", "HDCP OUTPUT:", nullptr, nullptr, Both},
    {"hdcp14", "QRadioButton", nullptr, "centralwidget", "1.4", nullptr, nullptr, Both},
    {"hdcp22", "QRadioButton", nullptr, "centralwidget", "2.2", nullptr, nullptr, Both},
    {"lblScale", "QLabel", nullptr, "centralwidget", "SCALING MODE:", "SCALING:", nullptr, Both},
    {"rbScaleDown", "QRadioButton", nullptr, "centralwidget", "DOWN", nullptr, nullptr, Both},
    {"rbScaleThru", "QRadioButton", nullptr, "centralwidget", "THRU", nullptr, nullptr, Both},
    {"rbScaleUp", "QRadioButton", nullptr, "centralwidget", "UP", nullptr, nullptr, Both},
    {"lblScaleLock", "QLabel", nullptr, "centralwidget", "Selection locked with slide switch",
     nullptr, nullptr, Both},
    {"frame_2", "QFrame", nullptr, "centralwidget", nullptr, nullptr, nullptr, Both},
    {"tabWidget", "QTabWidget", nullptr, "centralwidget", nullptr, nullptr, nullptr, Both},
    // status frame
    {"lblSpdIf", "QLabel", nullptr, "frame_2", "Source Name:", nullptr, nullptr, Both},
    {"lblMonitorName", "QLabel", nullptr, "frame_2", "Display Name:", nullptr, nullptr, Both},
    {"label_video_format", "QLabel", nullptr, "frame_2", "Input Format:", nullptr, nullptr, Both},
    {"lblPixelClock", "QLabel", nullptr, "frame_2", "Input Pixel Clock:", nullptr, nullptr, Both},
    {"lblHdcpIn", "QLabel", nullptr, "frame_2", "Input Encryption:", nullptr, nullptr, Both},
    {"lblCsc", "QLabel", nullptr, "frame_2", "Input Color Space:", nullptr, nullptr, Both},
    {"lblDcIn", "QLabel", nullptr, "frame_2", "Input Deep Color:", nullptr, nullptr, Both},
    {"lblHdrInput", "QLabel", nullptr, "frame_2", "HDR Input:", nullptr, nullptr, Both},
    {"line_7", "QFrame", nullptr, "frame_2", nullptr, nullptr, nullptr, Both},
    {"label_video_outformat", "QLabel", nullptr, "frame_2", "Output Format:", nullptr, nullptr,
     Both},
    {"lblSinkLimited", "QLabel", nullptr, "frame_2", "", nullptr, nullptr, Both},
    {"lblOutPixelClock", "QLabel", nullptr, "frame_2", "Output Pixel Clock:", nullptr, nullptr,
     Both},
    {"lblHdcpOut", "QLabel", nullptr, "frame_2", "Output Encryption:", nullptr, nullptr, Both},
    {"lblCscO", "QLabel", nullptr, "frame_2", "Output Color Space:", nullptr, nullptr, Both},
    {"lblDcOut", "QLabel", nullptr, "frame_2", "Output Deep Color:", nullptr, nullptr, Both},
    {"labelFw1", "QLabel", nullptr, "frame_2", "BRIMEL FW Ver:", nullptr, nullptr, Both},
    // EDID MANAGER
    {"automixEDID", "QRadioButton", nullptr, "tab", "SINK EDID: Use the connected display EDID",
     "SINK EDID: Use the display EDID", nullptr, Both},
    {"fixedEDID", "QRadioButton", nullptr, "tab", "FIXED EDID: Use the default EDID table",
     "FIXED EDID: Use the default EDID", nullptr, Both},
    {"customEDID", "QRadioButton", nullptr, "tab", "CUSTOM Select:", nullptr, nullptr, Both},
    {"cmBEdid", "QComboBox", nullptr, "tab", nullptr, nullptr, nullptr, Both},
    {"lblEdidLock", "QLabel", nullptr, "tab", "Selection locked with slide switch", nullptr,
     nullptr, Both},
    {"ButReadEDID", "QPushButton", nullptr, "tab", "Read EDID", nullptr, nullptr, Both},
    {"ButLoadEDID", "QPushButton", nullptr, "tab", "Load from File", nullptr, nullptr, Both},
    {"pbReadTvEdid", "QPushButton", nullptr, "tab", "Read TV EDID", nullptr, nullptr, Both},
    {"ButSaveEDID", "QPushButton", nullptr, "tab", "Save to File", nullptr, nullptr, Both},
    {"ButWriteEDID", "QPushButton", nullptr, "tab", "Upload EDID", nullptr, nullptr, Both},
    {"EDIDtext", "QTextEdit", nullptr, "tab", nullptr, nullptr, nullptr, Both},
    // HDR / AVI
    {"label_8", "QLabel", nullptr, "tab_2", "CUSTOM HDR INJECTION:", nullptr, nullptr, Both},
    {"HDRCustomText", "QTextEdit", nullptr, "tab_2", nullptr, nullptr, nullptr, Both},
    {"cbHdrDisable", "QCheckBox", nullptr, "tab_2", "Disable HDR", nullptr, nullptr, Both},
    {"cbHdrCRC", "QCheckBox", nullptr, "tab_2", "Autofill CRC", nullptr, nullptr, Both},
    {"cbHdrCustom", "QCheckBox", nullptr, "tab_2", "Enable Custom HDR", nullptr, nullptr, Both},
    {"ButWriteIF", "QPushButton", nullptr, "tab_2", "Send HDR", nullptr, nullptr, Both},
    {"label_9", "QLabel", nullptr, "tab_2", "CUSTOM AVI:", nullptr, nullptr, Both},
    {"AVICustomText", "QTextEdit", nullptr, "tab_2", nullptr, nullptr, nullptr, Both},
    {"cbAviDisable", "QCheckBox", nullptr, "tab_2", "Disable AVI", nullptr, nullptr, Both},
    {"cbAviCustom", "QCheckBox", nullptr, "tab_2", "Enable Custom AVI", "Enable AVI", nullptr,
     Both},
    {"ButWriteAVI", "QPushButton", nullptr, "tab_2", "Send AVI", nullptr, nullptr, Both},
    {"cbBt2020Follow", "QCheckBox", nullptr, "tab_2", "Follow Input", "Follow", nullptr, Both},
    {"cbBt2020On", "QCheckBox", nullptr, "tab_2", "Forced On", "On", nullptr, Both},
    {"cbBt2020Off", "QCheckBox", nullptr, "tab_2", "Forced Off", "Off", nullptr, Both},
    {"line_2", "QFrame", nullptr, "tab_2", nullptr, nullptr, nullptr, Both},
    {"label_15", "QLabel", nullptr, "tab_2", "CAPTURED HDR METADATA", nullptr, nullptr, Both},
    {"HDRtext", "QTextEdit", nullptr, "tab_2", nullptr, nullptr, nullptr, Both},
    {"label_18", "QLabel", nullptr, "tab_2", "CAPTURED AVI INFOFRAME", nullptr, nullptr, Both},
    {"AVItext", "QTextEdit", nullptr, "tab_2", nullptr, nullptr, nullptr, Both},
    // The captions "BT2020 OUT:" and "RESET BRIMEL:" swap their names in brimel-200.
    {"label_28", "QLabel", nullptr, "tab_2", "BT2020 OUT:", "RESET BRIMEL:", "tab_5", Both},
    {"label_29", "QLabel", nullptr, "tab_5", "RESET BRIMEL:", "BT2020 OUT:", "tab_2", Both},
    // INFOFRAMES
    {"label_11", "QLabel", nullptr, "tab_3", "SPD:", nullptr, nullptr, Both},
    {"SPDtext", "QTextEdit", nullptr, "tab_3", nullptr, nullptr, nullptr, Both},
    {"label_13", "QLabel", nullptr, "tab_3", "AUDIO:", nullptr, nullptr, Both},
    {"AUDtext", "QTextEdit", nullptr, "tab_3", nullptr, nullptr, nullptr, Both},
    {"label_14", "QLabel", nullptr, "tab_3", "HDMI VSIF:", nullptr, nullptr, Both},
    {"HDVSItext", "QTextEdit", nullptr, "tab_3", nullptr, nullptr, nullptr, Both},
    {"label_16", "QLabel", nullptr, "tab_3", "HDMI FORUM VSIF:", nullptr, nullptr, Both},
    {"HDMIVSItext", "QTextEdit", nullptr, "tab_3", nullptr, nullptr, nullptr, Both},
    // SCALER
    {"lblScale_16", "QLabel", nullptr, "tab_4", "BASIC SETUP:", nullptr, nullptr, Both},
    {"lblScale_14", "QLabel", nullptr, "tab_4", "Enable PRESETS to autoconvert 4k60 / 4k30 inputs",
     nullptr, nullptr, StdOnly},
    {"cbPreset4k60", "QCheckBox", nullptr, "tab_4", "4k60 PRESET:", nullptr, nullptr, Both},
    {"cmbPreset4k60", "QComboBox", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"lblScale_15", "QLabel", nullptr, "tab_4",
     "All 4k60 video will be converted to the selected output",
     "Enable PRESETS to autoconvert 4k60 / 4k30 inputs:", nullptr, Both},
    {"cbPreset4k30", "QCheckBox", nullptr, "tab_4", "4k30 PRESET:", nullptr, nullptr, Both},
    {"cmbPreset4k30", "QComboBox", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"lblScale_18", "QLabel", nullptr, "tab_4",
     "All 4k30 video will be converted to the selected output",
     "All 4k30 video will be converted to this output", nullptr, Both},
    {"lblScale_19", "QLabel", nullptr, "tab_4", "Examples:", nullptr, nullptr, Both},
    {"lblScale_30", "QLabel", nullptr, "tab_4", "Display supports MAX 4k60 420 (no HDR):", nullptr,
     nullptr, Both},
    {"lblScale_31", "QLabel", nullptr, "tab_4", "Enable 4k60 PRESET and select 4k60 420 8-bit",
     nullptr, nullptr, Both},
    {"lblScale_20", "QLabel", nullptr, "tab_4",
     "Display supports MAX 4k30 444 (no 420, no HDR):", nullptr, nullptr, Both},
    {"lblScale_29", "QLabel", nullptr, "tab_4", "Enable 4k60 PRESET and select 1080p output",
     "All 4k60 video will be converted to this output", nullptr, Both},
    {"lblScale_32", "QLabel", nullptr, "tab_4", "Enable 4k30 PRESET and select 4k30 444 8-bit",
     nullptr, nullptr, Both},
    {"line_3", "QFrame", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"lblScale_17", "QLabel", nullptr, "tab_4", "ADVANCED SETUP:", nullptr, nullptr, Both},
    {"lblScale_12", "QLabel", nullptr, "tab_4", "UP+THRU settings for Color Space and Deep Color:",
     "UP+THRU video settings for CS and DC:", nullptr, Both},
    {"lblScale_2", "QLabel", nullptr, "tab_4", "COLOR SPACE:", nullptr, nullptr, Both},
    {"cmbCscOut", "QComboBox", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"lblScale_3", "QLabel", nullptr, "tab_4", "DEEP COLOR:", nullptr, nullptr, Both},
    {"cmbDeepColor", "QComboBox", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"line_6", "QFrame", nullptr, "tab_4", nullptr, nullptr, nullptr, StdOnly},
    {"lblScale_13", "QLabel", nullptr, "tab_4",
     "DOWNSCALE settings for Color Space and Deep Color:",
     "DOWNSCALE video settings for CS and DC:", nullptr, Both},
    {"lblScale_5", "QLabel", nullptr, "tab_4", "COLOR SPACE:", nullptr, nullptr, Both},
    {"cmbDownCscOut", "QComboBox", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"lblScale_4", "QLabel", nullptr, "tab_4", "DEEP COLOR:", nullptr, nullptr, Both},
    {"cmbDsDeepColor", "QComboBox", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"line_8", "QFrame", nullptr, "tab_4", nullptr, nullptr, nullptr, Both},
    {"cbIgnoreEdid", "QCheckBox", nullptr, "tab_4", "IGNORE EDID LIMITS", nullptr, nullptr, Both},
    {"lblScale_33", "QLabel", nullptr, "tab_4", "Often EDIDs show limited capabilities vs. actual",
     nullptr, nullptr, Both},
    {"lblScale_34", "QLabel", nullptr, "tab_4", "capabilities. Enabling this ignores the limits.",
     nullptr, nullptr, Both},
    // In brimel-200 lblScale_35 is a SCALER note and the "+" is lblScale_36.
    {"lblScale_35", "QLabel", nullptr, "widget", "+", "Enable 4k60 PRESET and select 1080p output",
     "tab_4", Both},
    {"lblScale_36", "QLabel", nullptr, "widget", "+", nullptr, nullptr, B200Only},
    {"line_9", "QFrame", nullptr, "tab_5", nullptr, nullptr, "tab_4", Both},
    // 3x3 MATRIX
    {"cb3x3En", "QCheckBox", nullptr, "widget", "Enable 3x3 Matrix", nullptr, nullptr, Both},
    {"line_4", "QFrame", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"lblScale_21", "QLabel", nullptr, "verticalLayoutWidget", "R", nullptr, nullptr, Both},
    {"lblScale_22", "QLabel", nullptr, "verticalLayoutWidget", "G", nullptr, nullptr, Both},
    {"lblScale_25", "QLabel", nullptr, "verticalLayoutWidget", "B", nullptr, nullptr, Both},
    {"lblScale_23", "QLabel", nullptr, "widget", "=", nullptr, nullptr, Both},
    {"sbA0", "QSpinBox", "QDoubleSpinBox", "widget", nullptr, nullptr, nullptr, Both},
    {"sbB0", "QSpinBox", "QDoubleSpinBox", "widget", nullptr, nullptr, nullptr, Both},
    {"sbC0", "QSpinBox", "QDoubleSpinBox", "widget", nullptr, nullptr, nullptr, Both},
    {"sbA1", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbA2", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbA3", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbB1", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbB2", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbB3", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbC1", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbC2", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"sbC3", "QDoubleSpinBox", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"lblScale_26", "QLabel", nullptr, "verticalLayoutWidget_2", "Y", nullptr, nullptr, Both},
    {"lblScale_27", "QLabel", nullptr, "verticalLayoutWidget_2", "Cb", nullptr, nullptr, Both},
    {"lblScale_28", "QLabel", nullptr, "verticalLayoutWidget_2", "Cr", nullptr, nullptr, Both},
    {"lblScale_24", "QLabel", nullptr, "widget", "Example is YCbCr709->RGB", nullptr, nullptr,
     Both},
    {"line_5", "QFrame", nullptr, "widget", nullptr, nullptr, nullptr, Both},
    {"label_21", "QLabel", nullptr, "widget", "3x3 matrix is only for advanced users", nullptr,
     nullptr, Both},
    {"label_20", "QLabel", nullptr, "widget",
     "Target Output Color Space is RGB, input must be YCbCr", nullptr, nullptr, Both},
    {"label_23", "QLabel", nullptr, "widget", "Coefficients are 16bits", nullptr, nullptr, Both},
    {"label_22", "QLabel", nullptr, "widget", "AVI is modified for RGB", nullptr, nullptr, Both},
    {"ButRead3x_2", "QPushButton", nullptr, "widget", "Reset to\n709->RGB", nullptr, nullptr, Both},
    {"ButRead3x", "QPushButton", nullptr, "widget", "Read", nullptr, nullptr, Both},
    {"ButWrite3x", "QPushButton", nullptr, "widget", "Write", nullptr, nullptr, Both},
    // CONFIG
    {"label_27", "QLabel", nullptr, "tab_5", "LED:", nullptr, nullptr, Both},
    {"enableLed", "QRadioButton", nullptr, "tab_5", "ENABLE", nullptr, nullptr, Both},
    {"disableLed", "QRadioButton", nullptr, "tab_5", "DISABLE", nullptr, nullptr, Both},
    {"line_11", "QFrame", nullptr, "tab_5", nullptr, nullptr, nullptr, StdOnly},
    {"line_10", "QFrame", nullptr, "tab_5", nullptr, nullptr, nullptr, B200Only},
    {"line_12", "QFrame", nullptr, "tab_5", nullptr, nullptr, nullptr, B200Only},
    {"label_30", "QLabel", nullptr, "tab_5", "HTPC MODE", nullptr, nullptr, Both},
    {"rbHtpcOn", "QRadioButton", nullptr, "tab_5", "ENABLE", nullptr, nullptr, Both},
    {"rbHtpcOff", "QRadioButton", nullptr, "tab_5", "DISABLE", nullptr, nullptr, Both},
    {"ButWriteIF_2", "QPushButton", nullptr, "tab_5", "SEND", "OK", nullptr, Both},
    {"label_24", "QLabel", nullptr, "tab_5", "RESET TO FACTORY DEFAULTS:", nullptr, nullptr, Both},
    {"cbClearSettings", "QCheckBox", nullptr, "tab_5", "CLEAR ALL SETTINGS TO FACTORY DEFAULTS",
     "CLEAR ALL TO FACTORY DEFAULTS", nullptr, Both},
    {"cbClearEdid", "QCheckBox", nullptr, "tab_5", "EDID FACTORY SETTINGS", nullptr, nullptr, Both},
    {"label_17", "QLabel", nullptr, "horizontalLayoutWidget_2",
     "Type RESET and click OK:", "Type RESET:", "tab_5", Both},
    {"leReset", "QLineEdit", nullptr, "horizontalLayoutWidget_2", "", nullptr, "tab_5", Both},
    {"pbReset", "QPushButton", nullptr, "horizontalLayoutWidget_2", "OK", nullptr, "tab_5", Both},
};

// Helper widgets that hold the box layouts; the only named widgets not in the table above.
inline const char *const kLayoutHolders[] = {"verticalLayoutWidget", "verticalLayoutWidget_2",
                                             "horizontalLayoutWidget_2"};

// Tabs in order: page object, tab text, brimel-200 tab text.
struct TabRow {
    // Object name of the tab's page; its position in kTabs must equal its index in the tab widget.
    const char *page;
    const char *text;
    // Compared instead of text when the B200 build is checked; repeating the standard text keeps
    // the lookup uniform.
    const char *text200;
};
// Row order is tab order: tabsInOrderFirstCurrent walks these rows with a running index, and
// objectsKindsPlacesAndTexts accepts every page name as part of the form. Adding a tab means
// adding a row here in its place, and the count of 6 checked there follows from these rows.
inline const TabRow kTabs[] = {
    {"tab", "EDID MANAGER", "EDID MANAGER"}, {"tab_2", "HDR / AVI", "HDR/AVI"},
    {"tab_3", "INFOFRAMES", "INFOFRAMES"},   {"tab_4", "SCALER", "SCALER"},
    {"widget", "3x3 MATRIX", "3x3"},         {"tab_5", "CONFIG", "CONFIG"},
};

// Fonts set by the form. Size 0: the window's font size. Family nullptr: the window's.
struct FontRow {
    // Matched against objectName of each widget from formWidgets; a widget with no row must carry
    // the window's font, not bold.
    const char *name;
    // Point size in the standard build; 0 means the window's own point size, which
    // fontsAsTheFormSetsThem reads from the window at run time.
    int size;
    // Compared exactly: a row with false demands a non-bold font, the same as a widget that has no
    // row.
    bool bold;
    // Exact family name; nullptr means the family must equal the window's font family.
    const char *family;
    // Point size in the B200 build, with the same 0 rule; for example label_3 is 12 pt in the
    // standard build and 6 pt in B200.
    int size200;
    bool bold200;
    const char *family200;
};
// A name's row is only consulted when formWidgets returns that widget, so the row of a widget
// absent from one build is simply unused there. lblScale_35 shows both cases: 16 pt bold as the
// "+" of the standard build, window font in B200 where it is a note.
inline const FontRow kFonts[] = {
    // 10 pt above the tabs (6 pt for the captions in brimel-200, 5 pt for the buttons)
    {"label_6", 10, false, nullptr, 6, false, nullptr},
    {"label_10", 10, false, nullptr, 6, false, nullptr},
    {"label_12", 10, false, nullptr, 6, false, nullptr},
    {"lblScale", 10, false, nullptr, 6, false, nullptr},
    {"rbInA", 10, false, nullptr, 0, false, nullptr},
    {"rbInB", 10, false, nullptr, 0, false, nullptr},
    {"autoSwEn", 10, false, nullptr, 0, false, nullptr},
    {"autoSwDis", 10, false, nullptr, 0, false, nullptr},
    {"hdcp14", 10, false, nullptr, 0, false, nullptr},
    {"hdcp22", 10, false, nullptr, 0, false, nullptr},
    {"rbScaleDown", 10, false, nullptr, 0, false, nullptr},
    {"rbScaleThru", 10, false, nullptr, 0, false, nullptr},
    {"rbScaleUp", 10, false, nullptr, 0, false, nullptr},
    // tab captions
    {"label_8", 10, false, nullptr, 6, false, nullptr},
    {"label_9", 10, false, nullptr, 6, false, nullptr},
    {"label_11", 10, false, nullptr, 6, false, nullptr},
    {"label_13", 10, false, nullptr, 6, false, nullptr},
    {"label_14", 10, false, nullptr, 6, false, nullptr},
    {"label_15", 10, false, nullptr, 6, false, nullptr},
    {"label_16", 10, false, nullptr, 6, false, nullptr},
    {"label_18", 10, false, nullptr, 6, false, nullptr},
    {"label_27", 10, false, nullptr, 0, false, nullptr},
    {"label_28", 10, false, nullptr, 0, false, nullptr},
    {"label_29", 10, false, nullptr, 0, false, nullptr},
    {"label_30", 10, false, nullptr, 0, false, nullptr},
    {"lblScale_2", 10, false, nullptr, 0, false, nullptr},
    {"lblScale_3", 10, false, nullptr, 0, false, nullptr},
    {"lblScale_4", 10, false, nullptr, 0, false, nullptr},
    {"lblScale_5", 10, false, nullptr, 0, false, nullptr},
    {"cbPreset4k30", 10, false, nullptr, 0, false, nullptr},
    {"cbPreset4k60", 10, false, nullptr, 0, false, nullptr},
    {"cbIgnoreEdid", 10, false, nullptr, 0, false, nullptr},
    {"cb3x3En", 10, false, nullptr, 0, false, nullptr},
    {"label_20", 10, false, nullptr, 0, false, nullptr},
    {"label_21", 10, false, nullptr, 0, false, nullptr},
    {"label_22", 10, false, nullptr, 0, false, nullptr},
    {"label_23", 10, false, nullptr, 0, false, nullptr},
    {"enableLed", 10, false, nullptr, 0, false, nullptr},
    {"disableLed", 10, false, nullptr, 0, false, nullptr},
    {"rbHtpcOn", 10, false, nullptr, 0, false, nullptr},
    {"rbHtpcOff", 10, false, nullptr, 0, false, nullptr},
    // 8 pt notes
    {"bPrioNorm", 8, false, nullptr, 0, false, nullptr},
    {"pPrioForce", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_12", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_13", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_14", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_15", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_18", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_19", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_20", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_29", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_30", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_31", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_32", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_33", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_34", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_24", 8, false, nullptr, 0, false, nullptr},
    {"lblScale_16", 8, true, nullptr, 6, true, nullptr},
    {"lblScale_17", 8, true, nullptr, 6, true, nullptr},
    {"label_3", 12, false, nullptr, 6, false, nullptr},
    {"label_24", 12, false, nullptr, 6, true, nullptr},
    {"labelTitle_2", 12, true, nullptr, 12, true, nullptr},
    {"lblSpdIf", 0, false, nullptr, 6, false, nullptr},
    {"lblMonitorName", 0, false, nullptr, 6, false, nullptr},
    // the bold matrix symbols; the "+" is lblScale_35 in one build and lblScale_36 in the other
    {"lblScale_21", 16, true, nullptr, 8, true, nullptr},
    {"lblScale_22", 16, true, nullptr, 8, true, nullptr},
    {"lblScale_25", 16, true, nullptr, 8, true, nullptr},
    {"lblScale_26", 16, true, nullptr, 8, true, nullptr},
    {"lblScale_27", 16, true, nullptr, 8, true, nullptr},
    {"lblScale_28", 16, true, nullptr, 8, true, nullptr},
    {"lblScale_23", 16, true, nullptr, 8, true, nullptr},
    {"lblScale_35", 16, true, nullptr, 0, false, nullptr},
    {"lblScale_36", 0, false, nullptr, 8, true, nullptr},
    // the infoframe boxes and the EDID text
    {"HDRCustomText", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"AVICustomText", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"HDRtext", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"AVItext", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"SPDtext", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"AUDtext", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"HDVSItext", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"HDMIVSItext", 10, true, "Times New Roman", 5, true, "Times New Roman"},
    {"EDIDtext", 0, false, "Courier New", 6, false, "Courier New"},
};

// Horizontal alignment of the captions whose alignment the form fixes.
struct AlignRow {
    // Object name of a QLabel; get<QLabel> stops the run if no label has it.
    const char *name;
    Qt::Alignment align;
    // Expected horizontal alignment in B200; label_29, label_27 and lblScale_13 change from right
    // to left there.
    Qt::Alignment align200;
};
// Only the horizontal part is compared: captionAlignment masks with Qt::AlignHorizontal_Mask, so a
// label's vertical alignment may change without failing this table.
inline const AlignRow kAlignments[] = {
    {"label_3", Qt::AlignRight, Qt::AlignRight},    {"label_10", Qt::AlignRight, Qt::AlignRight},
    {"label_12", Qt::AlignRight, Qt::AlignRight},   {"label_6", Qt::AlignRight, Qt::AlignRight},
    {"lblScale", Qt::AlignRight, Qt::AlignRight},   {"label_28", Qt::AlignLeft, Qt::AlignLeft},
    {"label_29", Qt::AlignRight, Qt::AlignLeft},    {"label_27", Qt::AlignRight, Qt::AlignLeft},
    {"lblScale_13", Qt::AlignRight, Qt::AlignLeft},
};

// One exclusive QButtonGroup of the window and the buttons it holds.
struct GroupRow {
    // Object name of the group; the group must be a direct child of the window.
    const char *group;
    // Members in the order QButtonGroup::buttons() returns them; a two-member group ends with
    // nullptr, which is dropped before comparing.
    const char *members[3];
};
// Eight rows, matching the total of 8 groups buttonGroupsExclusiveInOrder counts on the window, so
// a new group needs a new row; the LED radio buttons are deliberately absent because they have no
// group.
inline const GroupRow kGroups[] = {
    {"buttonGroup", {"rbInA", "rbInB", nullptr}},
    {"buttonGroup_2", {"autoSwEn", "autoSwDis", nullptr}},
    {"buttonGroup_3", {"rbScaleDown", "rbScaleUp", "rbScaleThru"}},
    {"buttonGroup_4", {"hdcp22", "hdcp14", nullptr}},
    {"buttonGroup_5", {"bPrioNorm", "pPrioForce", nullptr}},
    {"buttonGroup_6", {"automixEDID", "fixedEDID", "customEDID"}},
    {"buttonGroup_7", {"cbBt2020On", "cbBt2020Off", "cbBt2020Follow"}},
    {"buttonGroup_8", {"rbHtpcOn", "rbHtpcOff", nullptr}},
};

// Checked in the form; every other checkable button starts unchecked.
inline const char *const kInitiallyChecked[] = {"rbInA",  "autoSwEn",    "bPrioNorm",
                                                "hdcp14", "rbScaleThru", "automixEDID"};

// One signal-to-slot connection from a form object to the window.
struct ConnectionRow {
    // Object name of the sender, a widget or a QAction found anywhere under the window.
    const char *sender;
    const char *signal;  // normalised signature
    // Slot signature without the "1" prefix that connectionTable adds as SLOT() would.
    const char *slot;
    // Rows for one build only are skipped in the other, so their connection is then caught by the
    // search for untabled connections if it exists.
    In in;
};
// 51 rows, one of them StdOnly (cbHdrCRC), so 51 connections apply to the standard build and 50 to
// B200; connectionTable sums one per row and compares against exactly these numbers.
inline const ConnectionRow kConnections[] = {
    {"actionExit", "triggered()", "FileExit()", Both},
    {"actionAbout", "triggered()", "FileAbout()", Both},
    {"rbInA", "clicked()", "SetActivePort()", Both},
    {"rbInB", "clicked()", "SetActivePort()", Both},
    {"autoSwEn", "clicked()", "SetAutoSwitch()", Both},
    {"autoSwDis", "clicked()", "SetAutoSwitch()", Both},
    {"bPrioNorm", "clicked()", "setSwPriority()", Both},
    {"pPrioForce", "clicked()", "setSwPriority()", Both},
    {"hdcp14", "clicked()", "SetHDCP_Version()", Both},
    {"hdcp22", "clicked()", "SetHDCP_Version()", Both},
    {"rbScaleDown", "released()", "setScaling()", Both},
    {"rbScaleThru", "released()", "setScaling()", Both},
    {"rbScaleUp", "released()", "setScaling()", Both},
    {"automixEDID", "released()", "SetEDID_Mode()", Both},
    {"fixedEDID", "released()", "SetEDID_Mode()", Both},
    {"customEDID", "released()", "SetEDID_Mode()", Both},
    {"cmBEdid", "currentIndexChanged(int)", "changeCustomEdid()", Both},
    {"ButReadEDID", "released()", "ReadEDID()", Both},
    {"pbReadTvEdid", "released()", "ReadTvEDID()", Both},
    {"ButWriteEDID", "pressed()", "WriteEDID()", Both},
    {"ButLoadEDID", "released()", "LoadEDIDfromFile()", Both},
    {"ButSaveEDID", "released()", "SaveEDIDtoFile()", Both},
    {"ButWriteIF", "released()", "WriteIF()", Both},
    {"ButWriteAVI", "released()", "sendAVI()", Both},
    {"cbHdrCustom", "stateChanged(int)", "hdrForceActivate()", Both},
    {"cbAviCustom", "stateChanged(int)", "setAviCustom()", Both},
    {"cbHdrCRC", "clicked()", "setAutoFillCrc()", StdOnly},
    {"cbHdrDisable", "clicked()", "setHdrDisable()", Both},
    {"cbAviDisable", "clicked()", "setAviDisable()", Both},
    {"cbBt2020Follow", "clicked()", "setBt2020Force()", Both},
    {"cbBt2020On", "clicked()", "setBt2020Force()", Both},
    {"cbBt2020Off", "clicked()", "setBt2020Force()", Both},
    {"cmbCscOut", "currentIndexChanged(int)", "setCsc()", Both},
    {"cmbDeepColor", "currentIndexChanged(int)", "setDeepColor()", Both},
    {"cmbDownCscOut", "currentIndexChanged(int)", "setDownCsc()", Both},
    {"cmbDsDeepColor", "currentIndexChanged(int)", "setDsDeepColor()", Both},
    {"cbPreset4k60", "clicked()", "setPreset4k60()", Both},
    {"cbPreset4k30", "clicked()", "setPreset4k30()", Both},
    {"cmbPreset4k60", "currentIndexChanged(int)", "setPreset4k60Mode()", Both},
    {"cmbPreset4k30", "currentIndexChanged(int)", "setPreset4k30Mode()", Both},
    {"cbIgnoreEdid", "clicked()", "setIgnoreEdid()", Both},
    {"cb3x3En", "stateChanged(int)", "set3xEn()", Both},
    {"ButWrite3x", "clicked()", "set3x()", Both},
    {"ButRead3x", "clicked()", "read3x()", Both},
    {"ButRead3x_2", "clicked()", "reset3x3()", Both},
    {"enableLed", "clicked()", "setLogoLed()", Both},
    {"disableLed", "clicked()", "setLogoLed()", Both},
    {"rbHtpcOn", "clicked()", "setHtpc()", Both},
    {"rbHtpcOff", "clicked()", "setHtpc()", Both},
    {"ButWriteIF_2", "clicked()", "resetBrimel()", Both},
    {"pbReset", "clicked()", "factoryReset()", Both},
};

// The window's slots in declaration order: their meta-object slot index is their position.
inline const char *const kSlots[] = {
    "on_ProgressChange(int,int)",
    "SaveEDIDtoFile()",
    "LoadEDIDfromFile()",
    "FileExit()",
    "FileAbout()",
    "ReadEDID()",
    "ReadTvEDID()",
    "WriteEDID()",
    "WriteIF()",
    "CalculateChkSum()",
    "SetActivePort()",
    "SetAutoSwitch()",
    "SetHDCP_Version()",
    "SetEDID_Mode()",
    "SetEPState()",
    "setScaling()",
    "setCsc()",
    "set3x()",
    "set3xEn()",
    "read3x()",
    "reset3x3()",
    "setDownCsc()",
    "setDeepColor()",
    "setDsDeepColor()",
    "setPreset4k30()",
    "setPreset4k60()",
    "setPreset4k30Mode()",
    "setPreset4k60Mode()",
    "setIgnoreEdid()",
    "setHtpc()",
    "setPreset300()",
    "setAviCustom()",
    "setSwPriority()",
    "changeCustomEdid()",
    "sendAVI()",
    "hdrForceActivate()",
    "setLogoLed()",
    "setBt2020Force()",
    "setAviDisable()",
    "setHdrDisable()",
    "setAutoFillCrc()",
    "resetBrimel()",
    "factoryReset()",
};

// Consecutive names are pairs of the Tab chain checked by focusOrder: each name must be the next
// Tab stop after the one before. Only this prefix of the chain is checked; controls after
// cbHdrCustom may come in any order.
inline const char *const kFocusOrder[] = {
    "autoSwEn",    "hdcp22",       "tabWidget",   "autoSwDis",   "bPrioNorm",    "pPrioForce",
    "hdcp14",      "cmBEdid",      "EDIDtext",    "automixEDID", "fixedEDID",    "customEDID",
    "ButReadEDID", "pbReadTvEdid", "ButLoadEDID", "ButSaveEDID", "ButWriteEDID", "ButWriteIF",
    "AVItext",     "ButWriteAVI",  "cbHdrCustom",
};

// The eight infoframe text boxes; the first two take input and the others are read-only displays,
// as infoframeBoxes checks. Each starts empty and is filled with the longest record in
// everyTabLegible.
inline const char *const kInfoframeBoxes[] = {"HDRCustomText", "AVICustomText", "HDRtext",
                                              "AVItext",       "SPDtext",       "AUDtext",
                                              "HDVSItext",     "HDMIVSItext"};

// Items that start-up puts in the combo boxes (for the legibility check).
struct ComboItems {
    // Object name of the combo box the items go into.
    const char *combo;
    // Items in the order start-up adds them; index 1 must exist, since
    // comboSelectionSignalsOncePerChange selects it.
    QStringList items;
};
// Builds a fresh list on each call, so tests can add the items to a new window's empty combo
// boxes; the same list serves the signal test and the legibility check.
inline QList<ComboItems> startupItems() {
    // Shared by both deep colour combo boxes, cmbDeepColor and cmbDsDeepColor.
    const QStringList depth{"8-bit / 24-bit", "10-bit / 30-bit", "12-bit / 36-bit",
                            "16-bit / 48-bit", "Follow Input"};
    // Filled below with the numbered names of the EDID list.
    QStringList edids;
    // The 25 list entries without their numbers; the loop below expects exactly this many.
    const char *const names[] = {"Custom Uploaded/Default EDID",
                                 "4k60-444 600MHz HDR BT.2020 All Sound",
                                 "4k60-444 600MHz HDR BT.2020 Stereo",
                                 "4k60-444 600MHz All Sound",
                                 "4k60-444 600MHz Stereo",
                                 "4k50-444 600MHz HDR BT.2020 All Sound",
                                 "4k50-444 600MHz HDR BT.2020 Stereo",
                                 "4k60-420 12-bit HDR BT.2020 All Sound",
                                 "4k60-420 12-bit HDR BT.2020 Stereo",
                                 "4k60-420 12-bit BT.2020 All Sound",
                                 "4k60-420 12-bit BT.2020 Stereo",
                                 "4k60-420 8-bit 300MHz All Sound",
                                 "4k60-420 8-bit 300MHz Stereo",
                                 "4k30-444 300MHz All Sound",
                                 "4k30-444 300MHz Stereo",
                                 "4k30-RGB 300MHz All Sound",
                                 "4k30-RGB 300MHz Stereo",
                                 "4k24-422 12-bit BT.2020 All Sound",
                                 "4k24-422 12-bit BT.2020 Stereo",
                                 "1080p-444 148MHz All Sound",
                                 "1080p-444 148MHz HDR Stereo",
                                 "1080p24-444 All Sound",
                                 "1080p24-444 Stereo",
                                 "1080I-444 All Sound",
                                 "1080I-444 Stereo"};
    // Each item gets its 1-based position in front, so the first reads "1 - Custom
    // Uploaded/Default EDID" and the last begins "25 - ". The bound 25 must match the number of
    // names above.
    for (int i = 0; i < 25; ++i) edids << QStringLiteral("%1 - %2").arg(i + 1).arg(names[i]);
    // Each combo's items in start-up order; cmBEdid gets the 25 numbered EDID names.
    return {
        {"cmbCscOut",
         {"RGB 0-255", "RGB 16-235", "YCbCr 4:4:4 BT.709/2020", "YCbCr 4:2:2 BT.709/2020",
          "YCbCr 4:2:0 BT.709/2020", "xvYCC 4:4:4 BT.709", "Follow Input"}},
        {"cmbDownCscOut", {"RGB 0-255", "YCbCr 4:4:4 BT.709/2020"}},
        {"cmbDeepColor", depth},
        {"cmbDsDeepColor", depth},
        {"cmbPreset4k30",
         {"4k30 444 8-bit 300MHz", "4k30 420 8/10/12-bit", "1080p30 444 8/10/12-bit",
          "4k30 422 12-bit 300MHz"}},
        {"cmbPreset4k60", {"4k60 420 8-bit 300MHz", "1080p60 444 8/10/12-bit"}},
        {"cmBEdid", edids},
    };
}

// The longest texts the status display writes into the status frame.
struct LongText {
    // Object name of a label in the window; get<QLabel> stops the run if none has it.
    const char *label;
    // The text set on the label before the legibility check; it should be the widest the status
    // display writes there.
    const char *text;
};
// The rows cover the status frame's labels, the connection warning and the two lock notes;
// everyTabLegible sets each text and then measures every visible label against its size.
inline const LongText kLongStatusTexts[] = {
    {"lblWarning", "NO BRIMEL CONNECTED. CONNECT USB AND RESTART"},
    {"lblSpdIf", "Source Name: ABCDEFGH 0123456789ABCDEF"},
    {"lblMonitorName", "Display Name: WWWWWWWWWWWWW"},
    {"label_video_format", "Input : 1920x1080p24 Side-by-side 3D,"},
    {"lblPixelClock", "Input Pixel Clock: 16777215"},
    {"lblHdcpIn", "Input Encryption:  HDCP 2.2"},
    {"lblCsc", "In Color Space: YCbCr 4:2:0 Extended ITU-R BT.2020 YcCbcCrc"},
    {"lblDcIn", "Input Deep Color: up to 12-bit"},
    {"lblHdrInput", "HDR input:  HDR Luminance Range"},
    {"label_video_outformat", "Output : 2880x480i60w [downscaled]"},
    {"lblSinkLimited", "[Sink EDID limited]"},
    {"lblOutPixelClock",
     "<font color='red'>Output Pixel Clock: 33554430 [over HDMI2.0 limit]</font>"},
    {"lblHdcpOut", "Output Encryption:  HDCP 2.2"},
    {"lblCscO", "Out Color Space: YCbCr 4:2:0 Extended ITU-R BT.2020 YcCbcCrc"},
    {"lblDcOut", "Output Deep Color: up to 12-bit"},
    {"labelFw1", "BRIMEL FW Ver: 255.255"},
    {"lblScaleLock", "Selection locked with slide switch"},
    {"lblEdidLock", "Selection locked with slide switch"},
};

// QObject::receivers() is protected; a member pointer taken through a derived class
// reaches it without pretending an object is of another type.
struct ReceiverCount : QObject {
    // Counts the receivers connected to a signal of any QObject, for example 1 when a button's
    // clicked() reaches one slot; connectionTable calls it before and after a disconnect.
    static int of(const QObject *sender, const char *normalisedSignal) {
        // The access check happens here, where the derived class may name the protected member;
        // the pointer's type is a plain QObject member, so it can be applied to a sender of any
        // class.
        int (QObject::*count)(const char *) const = &ReceiverCount::receivers;
        const QByteArray code = QByteArray("2") + normalisedSignal;  // as SIGNAL() writes it
        // Applies the member pointer to the sender, so no cast of the sender to ReceiverCount is
        // needed.
        return (sender->*count)(code.constData());
    }
};

// StdOnly with B200: (true) == (false) is false; B200Only with Standard: (false) == (true) is
// false; B200Only with B200: (false) == (false) is true. Both always applies.
inline bool applies(In in, FormVariant v) {
    return in == Both || (in == StdOnly) == (v == FormVariant::Standard);
}

// Only called for rows with a non-null text; a null text200 means the standard text holds in both
// builds, and an empty standard text demands an empty control.
inline QString text(const ObjectRow &r, FormVariant v) {
    return QString::fromUtf8(v == FormVariant::B200 && r.text200 ? r.text200 : r.text);
}

// The text a control shows, whatever its kind.
inline QString shownText(QObject *o) {
    // Tried in this order: a QLabel, any button (push, radio or check box), then a line edit.
    if (auto *l = qobject_cast<QLabel *>(o)) return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(o)) return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(o)) return e->text();
    // Any other object is read through its "text" property; an object without that property gives
    // an empty string.
    return o->property("text").toString();
}

// Named widgets of the form proper: the central widget's tree without the toolkit's own
// inner parts (spin box editors, scroll bars, tab bar buttons).
inline QList<QWidget *> formWidgets(QMainWindow &w) {
    // Lists the named widgets under the central widget, including the tab pages and the layout
    // holders; menus, actions and layouts are not widgets under it and never appear.
    QList<QWidget *> out;
    QWidget *central = w.centralWidget();
    // findChildren searches recursively, so this holds every widget at every depth, the toolkit's
    // own inner parts included.
    const auto all = central->findChildren<QWidget *>();
    for (QWidget *x : all) {
        // A name counts if it is non-empty and does not start with "qt_", the prefix Qt gives its
        // internal widgets.
        const auto named = [](const QWidget *v) {
            return !v->objectName().isEmpty() && !v->objectName().startsWith(QLatin1String("qt_"));
        };
        bool own = named(x);
        // Walks up from the widget to the central widget; one unnamed or "qt_" ancestor, or an
        // ancestor that is a spin box, combo box or text edit, marks the widget as an inner part
        // and drops it.
        for (QWidget *p = x->parentWidget(); own && p != central; p = p->parentWidget()) {
            // The tab widget's page stack carries a "qt_" name, so it is passed over by name;
            // otherwise every widget on a tab page would be dropped. The for statement's step
            // still moves to the next parent.
            if (p->objectName() == QLatin1String("qt_tabwidget_stackedwidget")) continue;
            own = named(p) && !qobject_cast<QAbstractSpinBox *>(p) &&
                  !qobject_cast<QComboBox *>(p) && !qobject_cast<QTextEdit *>(p);
        }
        // Tab bars are dropped whatever their name, since their texts come from kTabs rather than
        // kObjects.
        if (own && !qobject_cast<QTabBar *>(x)) out << x;
    }
    return out;
}

// What does not fit: a text wider or taller than its control, a control outside its parent,
// two neighbours on top of each other. Only the widgets of the current tab are looked at
// (with everything outside the tabs).
inline QStringList layoutProblems(QMainWindow &w) {
    // Returns human-readable lines, one per problem; an empty list means everything on the current
    // tab fits.
    QStringList problems;
    // Widgets whose parent is the tab widget itself are skipped for the containment and overlap
    // checks below.
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const QList<QWidget *> widgets = formWidgets(w);
    for (QWidget *x : widgets) {
        // isVisible() is also false for every widget of a window that is not shown, so the caller
        // must show the window first, as everyTabLegible does.
        if (!x->isVisible()) continue;
        const QString name = x->objectName();
        QSize need;
        // A word-wrapped label may be of any width; only the height its text needs at the label's
        // actual width is required. Other labels need their full size hint.
        if (auto *l = qobject_cast<QLabel *>(x)) {
            need = l->wordWrap() ? QSize(0, l->heightForWidth(l->width())) : l->sizeHint();
        } else if (auto *b = qobject_cast<QPushButton *>(x)) {
            const QSize t = b->fontMetrics().size(0, b->text());
            need = QSize(t.width() + 8, t.height() + 4);
        } else if (qobject_cast<QAbstractButton *>(x) || qobject_cast<QComboBox *>(x) ||
                   qobject_cast<QAbstractSpinBox *>(x)) {
            // Check boxes, radio buttons, combo boxes and spin boxes must be at least their size
            // hint.
            need = x->sizeHint();
        } else if (auto *t = qobject_cast<QTextEdit *>(x)) {
            // Every line of the content must show without scrolling.
            t->document()->setTextWidth(t->viewport()->width());
            const int docHeight = qCeil(t->document()->size().height());
            // An empty box never counts; a filled one fails when its laid-out height exceeds what
            // the viewport shows, for example 260 px of text in a 200 px viewport.
            if (t->toPlainText().size() > 0 && docHeight > t->viewport()->height())
                problems << QStringLiteral("%1: text needs %2 px, shows %3")
                                .arg(name)
                                .arg(docHeight)
                                .arg(t->viewport()->height());
        }
        // need is still invalid for frames, line edits and any kind not measured above, so those
        // pass this check.
        if (need.isValid() && (need.width() > x->width() || need.height() > x->height()))
            problems << QStringLiteral("%1: needs %2x%3, has %4x%5")
                            .arg(name)
                            .arg(need.width())
                            .arg(need.height())
                            .arg(x->width())
                            .arg(x->height());
        // Geometries are in parent coordinates, so the containment test and the overlap test below
        // compare only widgets with the same parent.
        QWidget *parent = x->parentWidget();
        if (parent == tabs) continue;
        // The whole rectangle must lie inside the parent's rectangle; a widget sticking out by one
        // pixel is reported.
        if (!parent->rect().contains(x->geometry()))
            problems << QStringLiteral("%1: outside %2").arg(name, parent->objectName());
        // Only visible siblings are compared, and the pointer order y > x makes each pair appear
        // once instead of twice.
        for (QWidget *y : widgets) {
            if (y <= x || y->parentWidget() != parent || !y->isVisible()) continue;
            if (x->geometry().intersects(y->geometry()))
                problems << QStringLiteral("%1 overlaps %2").arg(name, y->objectName());
        }
    }
    return problems;
}

}  // namespace formchecks

// The test object run by QTest: each private slot below is a test function and runs against a
// fresh window built by formWindow. The class carries Q_OBJECT, which is why each executable adds
// the generated moc file.
class FormChecks : public QObject {
    Q_OBJECT

public:
    // The variant decides which column of each formchecks table is compared, and a few checks done
    // only in one build.
    explicit FormChecks(FormVariant variant) : variant_(variant) {}

private:
    // Fixed for the whole object, so one executable checks a single build.
    FormVariant variant_;
    // Owns the rig and, through it, the window under test; replaced by each formWindow call and
    // released by init and cleanup, so no window outlives its test function.
    std::unique_ptr<GuiRig> rig_;

    // Shorthand used wherever a table row or an expected number differs between the builds.
    bool b200() const { return variant_ == FormVariant::B200; }

    // The window as the form leaves it: the device is found but cannot be opened, so
    // start-up changes no control.
    MainWindow &formWindow() {
        // Assigning a new rig destroys the previous one, so a window reference from an earlier
        // call must not be used after another call; each test function calls this once.
        rig_ = std::make_unique<GuiRig>();
        rig_->usb.faults.openFails = true;
        MainWindow &w = rig_->start();
        // The two start-up boxes are the start-up test's business.
        rig_->dialogs.shown.clear();
        return w;
    }

    template <class T>
    T *get(MainWindow &w, const char *name) {
        T *x = w.findChild<T *>(QString::fromLatin1(name));
        if (!x) qFatal("no %s named %s", T::staticMetaObject.className(), name);
        return x;
    }

private slots:
    // QTest calls init before each test function and cleanup after it; resetting in both keeps a
    // window from one test out of the next, even when a test fails midway.
    void init() { rig_.reset(); }
    void cleanup() { rig_.reset(); }

    // Checks the window's frame: exact size per build, size limits, title, object names of the
    // central widget, menu bar and status bar, icon, logo and the menu structure.
    void windowSizeTitleIconAndMenus() {
        MainWindow &w = formWindow();
        // Both sizes are exact: any change to the form's geometry changes this check too.
        QCOMPARE(w.size(), b200() ? QSize(660, 686) : QSize(641, 624));
        QCOMPARE(w.maximumSize(), QSize(1000, 1000));
        QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(w.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(w.windowTitle(), QStringLiteral("BRIMEL UTILITY"));
        // Only the B200 form sets a window font size; the standard build keeps the platform's
        // default, so its size is not checked.
        if (b200()) QCOMPARE(w.font().pointSize(), 5);
        QCOMPARE(w.centralWidget()->objectName(), QStringLiteral("centralwidget"));
        QCOMPARE(w.menuBar()->objectName(), QStringLiteral("menubar"));
        QCOMPARE(w.statusBar()->objectName(), QStringLiteral("statusbar"));
        QVERIFY(w.statusBar()->currentMessage().isEmpty());

        // Loaded from the program's resources; a null image means the resource is missing, and the
        // icon comparison below would be meaningless.
        const QImage icon(QStringLiteral(":/brimel48cg.png"));
        QVERIFY(!icon.isNull());
        // Compared premultiplied, the form a pixmap keeps its pixels in.
        QCOMPARE(w.windowIcon()
                     .pixmap(icon.size())
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 icon.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // These images are only required to load; their content is not compared.
        for (const char *image :
             {":/brimel48c.png", ":/brimel48c.ico", ":/logo_brimel32.png", ":/logo_brimel128.png"})
            QVERIFY2(!QImage(QString::fromLatin1(image)).isNull(), image);
        auto *logo = get<QLabel>(w, "labelTitle_2");
        // The logo is an image inside rich text, so the label must use rich text format for the
        // img tag to show as a picture.
        QCOMPARE(logo->textFormat(), Qt::RichText);
        QVERIFY(logo->text().contains(QLatin1String("<img src=\":/logo_brimel128.png\"")));

        // The form's two menus, and the Tools menu the program adds between them.
        const auto menus = w.menuBar()->actions();
        // Exactly three menus: File, the Tools menu the program inserts, then Help; an extra menu
        // or a different order fails here.
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->menu()->objectName(), QStringLiteral("menuFile"));
        QCOMPARE(menus[0]->text(), QStringLiteral("File"));
        QCOMPARE(menus[1]->menu()->objectName(), QStringLiteral("menuTools"));
        QCOMPARE(menus[1]->text(), QStringLiteral("Tools"));
        QCOMPARE(menus[2]->menu()->objectName(), QStringLiteral("menuHelp"));
        QCOMPARE(menus[2]->text(), QStringLiteral("Help"));
        const auto file = menus[0]->menu()->actions();
        QCOMPARE(file.size(), 1);
        QCOMPARE(file[0]->objectName(), QStringLiteral("actionExit"));
        QCOMPARE(file[0]->text(), QStringLiteral("Exit"));
        const auto tools = menus[1]->menu()->actions();
        // Four tools, each compared by object name and by text ending in an ellipsis character.
        QCOMPARE(tools.size(), 4);
        QCOMPARE(tools[0]->objectName(), QStringLiteral("actionEdidDetails"));
        QCOMPARE(tools[0]->text(), QStringLiteral("EDID details\u2026"));
        QCOMPARE(tools[1]->objectName(), QStringLiteral("actionEdidEditor"));
        QCOMPARE(tools[1]->text(), QStringLiteral("EDID editor\u2026"));
        QCOMPARE(tools[2]->objectName(), QStringLiteral("actionSignalDetails"));
        QCOMPARE(tools[2]->text(), QStringLiteral("Signal details\u2026"));
        QCOMPARE(tools[3]->objectName(), QStringLiteral("actionInfoframeComposer"));
        QCOMPARE(tools[3]->text(), QStringLiteral("Infoframe composer\u2026"));
        const auto help = menus[2]->menu()->actions();
        QCOMPARE(help.size(), 1);
        QCOMPARE(help[0]->objectName(), QStringLiteral("actionAbout"));
        QCOMPARE(help[0]->text(), QStringLiteral("About"));
    }

    // Collects every difference in one list and fails once at the end, so a single run names all
    // missing, misplaced or mistyped objects instead of stopping at the first.
    void objectsKindsPlacesAndTexts() {
        using namespace formchecks;
        MainWindow &w = formWindow();
        QStringList problems;
        QSet<QString> expected;
        for (const ObjectRow &r : kObjects) {
            const QString name = QString::fromLatin1(r.name);
            QObject *o = w.findChild<QObject *>(name);
            // An object that this build must not have is reported if present; its row adds nothing
            // to the expected names.
            if (!applies(r.in, variant_)) {
                if (o) problems << name + QStringLiteral(": should not exist in this build");
                continue;
            }
            expected << name;
            if (!o) {
                problems << name + QStringLiteral(": missing");
                continue;
            }
            // The exact class name from the meta-object is compared, so a subclass of the expected
            // kind also counts as wrong.
            const char *kind = b200() && r.kind200 ? r.kind200 : r.kind;
            if (qstrcmp(o->metaObject()->className(), kind) != 0)
                problems << QStringLiteral("%1: is %2, not %3")
                                .arg(name, QLatin1String(o->metaObject()->className()),
                                     QLatin1String(kind));
            const char *parent = b200() && r.parent200 ? r.parent200 : r.parent;
            // Compared by the parent's object name; for a control on a tab it is the tab page
            // ("tab", "tab_2", ...), and an unnamed parent gives an empty name.
            const QString parentName = o->parent() ? o->parent()->objectName() : QString();
            if (parentName != QLatin1String(parent))
                problems << QStringLiteral("%1: on %2, not on %3")
                                .arg(name, parentName, QLatin1String(parent));
            // Rows with a null text are not text-bearing and skip the comparison; an empty string
            // still demands an empty control.
            if (r.text && shownText(o) != text(r, variant_))
                problems << QStringLiteral("%1: text \"%2\", not \"%3\"")
                                .arg(name, shownText(o), text(r, variant_));
        }
        // Nothing else carries a name on the form, apart from the layout holders.
        for (const char *holder : kLayoutHolders) expected << QString::fromLatin1(holder);
        // Tab pages are named widgets of the form but live in kTabs, so they are added here.
        for (const TabRow &t : kTabs) expected << QString::fromLatin1(t.page);
        // formWidgets already leaves out the toolkit's inner parts, so any remaining name outside
        // the tables is a control the form has and the tables do not.
        for (QWidget *x : formWidgets(w))
            if (!expected.contains(x->objectName()))
                problems << x->objectName() + QStringLiteral(": not part of the form");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Checks the tab count, that the first tab is current and each page's name and tab text in
    // order.
    void tabsInOrderFirstCurrent() {
        MainWindow &w = formWindow();
        auto *tabs = get<QTabWidget>(w, "tabWidget");
        // Six tabs, the number of rows in kTabs.
        QCOMPARE(tabs->count(), 6);
        QCOMPARE(tabs->currentIndex(), 0);
        int i = 0;
        for (const formchecks::TabRow &t : formchecks::kTabs) {
            QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(t.page));
            QCOMPARE(tabs->tabText(i), QString::fromLatin1(b200() ? t.text200 : t.text));
            ++i;
        }
    }

    // Every named control is checked, not only those with a row: absence from kFonts means the
    // window's font, size and family, not bold.
    void fontsAsTheFormSetsThem() {
        using namespace formchecks;
        MainWindow &w = formWindow();
        QHash<QString, const FontRow *> rows;
        // Keyed by object name; the stored pointers stay valid because kFonts is a static table.
        for (const FontRow &r : kFonts) rows.insert(QString::fromLatin1(r.name), &r);
        // Read from the window at run time: 5 pt in B200 per windowSizeTitleIconAndMenus, the
        // platform's default size in the standard build.
        const int windowSize = w.font().pointSize();
        QStringList problems;
        // Every control of the form: its own row, or the window's font.
        for (QWidget *x : formWidgets(w)) {
            const FontRow *r = rows.value(x->objectName());
            // Example: label_3 in B200 gives 6; lblScale_36 in the standard build gives 0 and so
            // the window size, as does any widget without a row.
            int size = r ? (b200() ? r->size200 : r->size) : 0;
            if (size == 0) size = windowSize;
            // A widget without a row must not be bold.
            const bool bold = r && (b200() ? r->bold200 : r->bold);
            const char *family = r ? (b200() ? r->family200 : r->family) : nullptr;
            const QFont f = x->font();
            if (f.pointSize() != size || f.bold() != bold)
                problems << QStringLiteral("%1: %2 pt%3, expected %4 pt%5")
                                .arg(x->objectName())
                                .arg(f.pointSize())
                                .arg(QLatin1String(f.bold() ? " bold" : ""))
                                .arg(size)
                                .arg(QLatin1String(bold ? " bold" : ""));
            // A row with a null family, or no row, requires the window's family.
            const QString wanted = family ? QString::fromLatin1(family) : w.font().family();
            if (f.family() != wanted)
                problems << QStringLiteral("%1: family %2, expected %3")
                                .arg(x->objectName(), f.family(), wanted);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // The hexadecimal columns line up only in a fixed-pitch face.
        QVERIFY(QFontInfo(get<QTextEdit>(w, "EDIDtext")->font()).fixedPitch());
    }

    // Only the captions listed in kAlignments are checked; other labels may use any alignment.
    void captionAlignment() {
        MainWindow &w = formWindow();
        for (const formchecks::AlignRow &r : formchecks::kAlignments) {
            // The mask keeps only the horizontal bits, so a change in a caption's vertical
            // alignment passes.
            const auto align = get<QLabel>(w, r.name)->alignment() & Qt::AlignHorizontal_Mask;
            QVERIFY2(align == (b200() ? r.align200 : r.align), r.name);
        }
    }

    // Checks the status frame's look, which lines are vertical and which horizontal in each build,
    // and the contents of the box layouts.
    void linesFramesAndLayouts() {
        MainWindow &w = formWindow();
        QCOMPARE(get<QFrame>(w, "frame_2")->frameShape(), QFrame::Box);
        QCOMPARE(get<QFrame>(w, "frame_2")->frameShadow(), QFrame::Raised);
        // line_9 is vertical in the standard build but horizontal in B200, where line_10 is the
        // second vertical line.
        const QStringList vertical =
            b200() ? QStringList{"line_3", "line_10"} : QStringList{"line_3", "line_9"};
        const QStringList horizontal = b200() ? QStringList{"line_2", "line_4", "line_5", "line_7",
                                                            "line_8", "line_9", "line_12"}
                                              : QStringList{"line_2", "line_4", "line_5", "line_6",
                                                            "line_7", "line_8", "line_11"};
        for (const QString &n : vertical)
            QVERIFY2(get<QFrame>(w, qPrintable(n))->frameShape() == QFrame::VLine, qPrintable(n));
        for (const QString &n : horizontal)
            QVERIFY2(get<QFrame>(w, qPrintable(n))->frameShape() == QFrame::HLine, qPrintable(n));

        // Names of the layout's items in layout order, taken through each item's widget.
        const auto members = [&](const char *layout) {
            QStringList out;
            auto *l = get<QBoxLayout>(w, layout);
            for (int i = 0; i < l->count(); ++i) out << l->itemAt(i)->widget()->objectName();
            return out;
        };
        // findChild also finds subclasses, so the exact class name is compared separately.
        QCOMPARE(get<QVBoxLayout>(w, "verticalLayout")->metaObject()->className(), "QVBoxLayout");
        QCOMPARE(members("verticalLayout"),
                 (QStringList{"lblScale_21", "lblScale_22", "lblScale_25"}));
        QCOMPARE(members("verticalLayout_2"),
                 (QStringList{"lblScale_26", "lblScale_27", "lblScale_28"}));
        // In B200 the reset caption, field and button sit directly on tab_5 (their parent200 in
        // kObjects), so that layout must not exist there.
        if (b200()) {
            QVERIFY(!w.findChild<QLayout *>(QStringLiteral("horizontalLayout_2")));
        } else {
            QCOMPARE(get<QHBoxLayout>(w, "horizontalLayout_2")->metaObject()->className(),
                     "QHBoxLayout");
            QCOMPARE(members("horizontalLayout_2"),
                     (QStringList{"label_17", "leReset", "pbReset"}));
        }
    }

    // Checks the number of groups, each group's parent, exclusivity and member order, and that the
    // LED radio buttons belong to no group.
    void buttonGroupsExclusiveInOrder() {
        MainWindow &w = formWindow();
        const auto groups = w.findChildren<QButtonGroup *>();
        // findChildren is recursive, so 8 counts every QButtonGroup under the window, matching the
        // rows of kGroups.
        QCOMPARE(groups.size(), 8);
        for (const formchecks::GroupRow &r : formchecks::kGroups) {
            auto *g = get<QButtonGroup>(w, r.group);
            // Each group must be a direct child of the window, not of a tab page.
            QCOMPARE(g->parent(), &w);
            QVERIFY2(g->exclusive(), r.group);
            QStringList names;
            // buttons() gives members in the order they were added, and the comparison is
            // order-sensitive.
            for (QAbstractButton *b : g->buttons()) names << b->objectName();
            QStringList wanted;
            for (const char *m : r.members)
                if (m) wanted << QString::fromLatin1(m);
            QCOMPARE(names, wanted);
        }
        // The LED radio buttons rely on auto-exclusivity among their sibling buttons instead of a
        // group; ledButtonsExcludeEachOtherOnly checks how they behave.
        for (const char *led : {"enableLed", "disableLed"}) {
            QVERIFY(!get<QRadioButton>(w, led)->group());
            QVERIFY(get<QRadioButton>(w, led)->autoExclusive());
        }
    }

    // With the device unopened, start-up changes no control, so every control must be enabled,
    // carry no tooltip and be checked only if kInitiallyChecked lists it.
    void initialStatesEnabledAndEmpty() {
        MainWindow &w = formWindow();
        QSet<QString> checked;
        for (const char *n : formchecks::kInitiallyChecked) checked << QString::fromLatin1(n);
        for (QWidget *x : formchecks::formWidgets(w)) {
            // Checked for every named widget of the form, frames and tab pages included.
            QVERIFY2(x->isEnabled(), qPrintable(x->objectName()));
            QVERIFY2(x->toolTip().isEmpty(), qPrintable(x->objectName()));
            if (auto *b = qobject_cast<QAbstractButton *>(x)) {
                // Push buttons must not be checkable; unchecked, they pass the test below only
                // because kInitiallyChecked lists none of them.
                if (qobject_cast<QPushButton *>(x))
                    QVERIFY2(!b->isCheckable(), qPrintable(x->objectName()));
                // Check boxes and radio buttons are checked exactly when listed, so a new
                // initially-checked control needs a new name in kInitiallyChecked.
                QVERIFY2(b->isChecked() == checked.contains(x->objectName()),
                         qPrintable(x->objectName()));
            }
            // Combo boxes start with no items; start-up adds them only after the device opens.
            if (auto *c = qobject_cast<QComboBox *>(x))
                QVERIFY2(c->count() == 0, qPrintable(x->objectName()));
        }
        for (const char *box : formchecks::kInfoframeBoxes)
            QVERIFY2(get<QTextEdit>(w, box)->toPlainText().isEmpty(), box);
        QVERIFY(get<QTextEdit>(w, "EDIDtext")->toPlainText().isEmpty());
        // The EDID box takes input, unlike the six capture boxes below.
        QVERIFY(!get<QTextEdit>(w, "EDIDtext")->isReadOnly());
        QVERIFY(get<QLineEdit>(w, "leReset")->hasFrame());
    }

    // Every infoframe box has a plain box frame, no tooltip, help text or document title; only the
    // two custom boxes take input, the rest are selectable but read-only.
    void infoframeBoxes() {
        MainWindow &w = formWindow();
        // The two boxes the user types infoframe bytes into; all other boxes of kInfoframeBoxes
        // must be read-only.
        const QSet<QString> editable{"HDRCustomText", "AVICustomText"};
        for (const char *name : formchecks::kInfoframeBoxes) {
            auto *t = get<QTextEdit>(w, name);
            QVERIFY2(t->frameShape() == QFrame::Box && t->frameShadow() == QFrame::Plain, name);
            QVERIFY2(t->toolTip().isEmpty() && t->whatsThis().isEmpty(), name);
            QVERIFY2(t->documentTitle().isEmpty(), name);
            if (editable.contains(QString::fromLatin1(name))) {
                QVERIFY2(!t->isReadOnly(), name);
            } else {
                QVERIFY2(t->isReadOnly(), name);
                // Read-only boxes allow selection by mouse and keyboard and nothing else, so their
                // text can be copied but not edited or followed as links.
                QVERIFY2(t->textInteractionFlags() ==
                             (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard),
                         name);
            }
        }
        QCOMPARE(get<QTextEdit>(w, "HDRCustomText")->lineWidth(), 1);
        QCOMPARE(get<QTextEdit>(w, "HDRtext")->lineWidth(), 1);
    }

    // Checks the matrix coefficient boxes' decimals, range, step and initial values, and how they
    // clamp and round; the constant column sbA0, sbB0, sbC0 has a different kind per build.
    void spinBoxesRangesAndValues() {
        MainWindow &w = formWindow();
        // Initial values of the nine coefficient boxes, compared with the values the form sets.
        const struct {
            const char *name;
            double value;
        } coefficients[] = {{"sbA1", 1.164}, {"sbA2", 0.0},    {"sbA3", 1.793},
                            {"sbB1", 1.164}, {"sbB2", -0.213}, {"sbB3", -0.533},
                            {"sbC1", 1.164}, {"sbC2", 2.112},  {"sbC3", 0.0}};
        // Every coefficient box shares the same four decimals, the range -3 to 3 and the step
        // 0.02.
        for (const auto &c : coefficients) {
            auto *sb = get<QDoubleSpinBox>(w, c.name);
            QCOMPARE(sb->decimals(), 4);
            QCOMPARE(sb->minimum(), -3.0);
            QCOMPARE(sb->maximum(), 3.0);
            QCOMPARE(sb->singleStep(), 0.02);
            QCOMPARE(sb->value(), c.value);
        }
        auto *coefficient = get<QDoubleSpinBox>(w, "sbA3");
        // Four decimals are shown, so 1.793 reads as "1.7930".
        QCOMPARE(coefficient->text(), QStringLiteral("1.7930"));
        // Out-of-range values are clamped: 7.25 becomes the maximum 3.0, and below, -3.5 becomes
        // -3.0.
        coefficient->setValue(7.25);
        QCOMPARE(coefficient->value(), 3.0);
        coefficient->setValue(-3.5);
        QCOMPARE(coefficient->value(), -3.0);
        coefficient->setValue(-1.23456);  // rounded to the four decimals shown
        QCOMPARE(coefficient->text(), QStringLiteral("-1.2346"));

        // The standard build uses integer spin boxes here, B200 double spin boxes with no
        // decimals; both clamp to 0..255, so 300 reads back as 255 and -1 as 0.
        for (const char *name : {"sbA0", "sbB0", "sbC0"}) {
            if (b200()) {
                auto *sb = get<QDoubleSpinBox>(w, name);
                QCOMPARE(sb->decimals(), 0);
                QCOMPARE(sb->minimum(), 0.0);
                QCOMPARE(sb->maximum(), 255.0);
                QCOMPARE(sb->singleStep(), 1.0);
                QCOMPARE(sb->value(), 0.0);
                sb->setValue(300.0);
                QCOMPARE(sb->value(), 255.0);
                // With zero decimals the clamped value shows as "255", without a decimal point.
                QCOMPARE(sb->text(), QStringLiteral("255"));
                sb->setValue(-1.0);
                QCOMPARE(sb->value(), 0.0);
            } else {
                auto *sb = get<QSpinBox>(w, name);
                QCOMPARE(sb->minimum(), 0);
                QCOMPARE(sb->maximum(), 255);
                QCOMPARE(sb->singleStep(), 1);
                QCOMPARE(sb->value(), 0);
                sb->setValue(300);
                QCOMPARE(sb->value(), 255);
                sb->setValue(-1);
                QCOMPARE(sb->value(), 0);
            }
        }
    }

    // Checks the EDID list's item limit and the reset field's length limit by overfilling both.
    void edidListAndResetFieldLimits() {
        MainWindow &w = formWindow();
        // 25 items in B200, matching the 25 names of startupItems; 99 in the standard build.
        const int limit = b200() ? 25 : 99;
        auto *list = get<QComboBox>(w, "cmBEdid");
        QCOMPARE(list->maxCount(), limit);
        QCOMPARE(list->maxVisibleItems(), limit);
        // Adds ten items beyond the limit, numbered from 1; QComboBox drops items past maxCount,
        // so for B200 35 are added, 25 kept, and the last kept item reads "25".
        for (int i = 0; i < limit + 10; ++i) list->addItem(QString::number(i + 1));
        QCOMPARE(list->count(), limit);
        QCOMPARE(list->itemText(limit - 1), QString::number(limit));

        auto *reset = get<QLineEdit>(w, "leReset");
        // Typing 60 characters into a field limited to 50 keeps the first 50.
        QCOMPARE(reset->maxLength(), 50);
        QTest::keyClicks(reset, QString(60, QLatin1Char('R')));
        QCOMPARE(reset->text(), QString(50, QLatin1Char('R')));
    }

    // A click on the checked member of a group leaves it checked; any sequence of clicks
    // leaves one member checked.
    void groupsKeepOneMemberChecked() {
        // Clicks every member of each group, clicks it again, then clicks every member in turn;
        // after each click exactly one member must be checked, which also covers the check box
        // group of the BT2020 controls.
        MainWindow &w = formWindow();
        for (const formchecks::GroupRow &r : formchecks::kGroups) {
            auto *g = get<QButtonGroup>(w, r.group);
            const auto buttons = g->buttons();
            for (QAbstractButton *first : buttons) {
                first->click();
                QVERIFY2(first->isChecked(), qPrintable(first->objectName()));
                first->click();  // again, on the checked member
                QVERIFY2(first->isChecked(), qPrintable(first->objectName()));
                for (QAbstractButton *other : buttons) {
                    other->click();
                    int on = 0;
                    for (QAbstractButton *b : buttons) on += b->isChecked() ? 1 : 0;
                    QVERIFY2(on == 1, r.group);
                    QVERIFY(other->isChecked());
                }
            }
        }
    }

    // The HDTP pair sits in buttonGroup_8 while the LED pair has no group; the clicks show that
    // neither pair unchecks the other, and that clicking the checked LED button leaves it checked.
    void ledButtonsExcludeEachOtherOnly() {
        MainWindow &w = formWindow();
        auto *on = get<QRadioButton>(w, "enableLed");
        auto *off = get<QRadioButton>(w, "disableLed");
        auto *htpcOn = get<QRadioButton>(w, "rbHtpcOn");
        auto *htpcOff = get<QRadioButton>(w, "rbHtpcOff");
        // Set directly so the HTPC state is known before the LED buttons are clicked.
        htpcOn->setChecked(true);
        on->click();
        QVERIFY(on->isChecked() && !off->isChecked());
        off->click();
        QVERIFY(!on->isChecked() && off->isChecked());
        off->click();
        QVERIFY(off->isChecked());
        QVERIFY(htpcOn->isChecked() && !htpcOff->isChecked());
        htpcOff->click();
        QVERIFY(off->isChecked());
    }

    // Each listed sender's signal reaches exactly its slot of the window, once; no other
    // signal of the form reaches the window. Counted by taking the connections apart.
    void connectionTable() {
        using namespace formchecks;
        // Counts each table row's connection by removing it: the number of receivers before and
        // after the disconnect gives how many identical connections there were. The window is
        // changed by this, which is harmless because each test gets a fresh one.
        MainWindow &w = formWindow();
        QStringList problems;
        int total = 0;
        for (const ConnectionRow &r : kConnections) {
            if (!applies(r.in, variant_)) continue;
            QObject *sender = w.findChild<QObject *>(QString::fromLatin1(r.sender));
            QVERIFY2(sender, r.sender);
            const QByteArray sig = QByteArray("2") + r.signal;  // as SIGNAL() writes it
            const QByteArray slot = QByteArray("1") + r.slot;   // as SLOT() writes it
            // receivers() counts every receiver of the signal, not only the window; only the
            // difference after removing this one slot is attributed to it.
            const int before = ReceiverCount::of(sender, r.signal);
            // The string-based disconnect removes every connection of this signal to this slot and
            // returns true if there was at least one.
            const bool found = QObject::disconnect(sender, sig.constData(), &w, slot.constData());
            // Example: a duplicated connection gives before 3 and after 1, so toSlot is 2 and the
            // row is reported.
            const int toSlot = before - ReceiverCount::of(sender, r.signal);
            // With the listed slot already removed, any remaining connection of the same signal to
            // another slot of the window makes this true.
            const bool more = QObject::disconnect(sender, sig.constData(), &w, nullptr);
            // Summed over all applying rows; with every row right this equals the number of rows,
            // checked at the end.
            total += toSlot;
            if (!found || toSlot != 1 || more)
                problems << QStringLiteral("%1 %2: %3 connections to %4%5")
                                .arg(QLatin1String(r.sender), QLatin1String(r.signal))
                                .arg(toSlot)
                                .arg(QLatin1String(r.slot))
                                .arg(QLatin1String(more ? ", and others to the window" : ""));
        }
        // What is left: no signal of a named object of the form reaches the window.
        QList<QObject *> senders;
        // Senders are the form's named widgets and the window's named actions; unnamed actions are
        // left out.
        for (QWidget *x : formWidgets(w)) senders << x;
        for (QAction *a : w.findChildren<QAction *>())
            if (!a->objectName().isEmpty()) senders << a;
        for (QObject *s : senders) {
            const QMetaObject *mo = s->metaObject();
            for (int i = 0; i < mo->methodCount(); ++i) {
                const QMetaMethod m = mo->method(i);
                if (m.methodType() != QMetaMethod::Signal) continue;
                // An invalid slot method disconnects everything this signal reaches in the window;
                // since the listed connections are already gone, any success is a connection the
                // table does not have.
                if (QObject::disconnect(s, m, &w, QMetaMethod()))
                    problems << s->objectName() + QLatin1Char(' ') +
                                    QLatin1String(m.methodSignature()) +
                                    QStringLiteral(": connected to the window, not in the table");
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // One per applying row of kConnections: 51 in the standard build, 50 in B200 where
        // cbHdrCRC's row is skipped.
        QCOMPARE(total, b200() ? 50 : 51);
    }

    // Needs no window: it reads MainWindow's meta-object and compares the slots' signatures,
    // order, access and return types with kSlots.
    void slotTableInDeclaredOrder() {
        const QMetaObject &mo = MainWindow::staticMetaObject;
        QStringList declared;
        // Starting at methodOffset leaves out the methods MainWindow inherits, so only its own
        // declared slots are listed.
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            if (m.methodType() == QMetaMethod::Slot)
                declared << QString::fromLatin1(m.methodSignature());
        }
        QStringList wanted;
        for (const char *s : formchecks::kSlots) wanted << QString::fromLatin1(s);
        QCOMPARE(declared, wanted);
        for (int i = 0; i < declared.size(); ++i) {
            const QMetaMethod m = mo.method(mo.indexOfSlot(formchecks::kSlots[i]));
            // on_ProgressChange(int,int) is the one public slot; all the others are private.
            QCOMPARE(m.access(), i == 0 ? QMetaMethod::Public : QMetaMethod::Private);
            // Only ReadTvEDID() and sendAVI() return bool; every other slot returns void.
            const bool returnsBool = declared[i] == QLatin1String("ReadTvEDID()") ||
                                     declared[i] == QLatin1String("sendAVI()");
            QCOMPARE(m.returnType(), returnsBool ? int(QMetaType::Bool) : int(QMetaType::Void));
        }
    }

    // Tab goes through the listed controls in order; widgets that take no Tab focus and the
    // inner parts of a control (a text edit's viewport) are passed over.
    void focusOrder() {
        // Each adjacent pair of kFocusOrder is checked on its own, so a failure names the control
        // that comes after the expected one.
        MainWindow &w = formWindow();
        for (std::size_t i = 0; i + 1 < std::size(formchecks::kFocusOrder); ++i) {
            QWidget *from = get<QWidget>(w, formchecks::kFocusOrder[i]);
            QWidget *to = get<QWidget>(w, formchecks::kFocusOrder[i + 1]);
            // Starts from the next widget in the chain, which may be an inner part of from, such
            // as a text edit's viewport.
            QWidget *next = from->nextInFocusChain();
            // Skips inner parts of from and widgets without Tab focus; it stops if the chain
            // returns to from.
            while (next != from &&
                   (from->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
                next = next->nextInFocusChain();
            // A child of the expected control also counts, so a control whose focus lands on an
            // inner part still passes.
            QVERIFY2(
                next == to || to->isAncestorOf(next),
                qPrintable(QStringLiteral("%1 is followed by %2, not %3")
                               .arg(from->objectName(), next->objectName(), to->objectName())));
        }
    }

    // Choosing an item runs the slot once; choosing the same item again sends no signal.
    void comboSelectionSignalsOncePerChange() {
        // Adds start-up's items to each empty combo box, then checks that a new index emits
        // currentIndexChanged once with that index, and the same index again emits nothing.
        MainWindow &w = formWindow();
        for (const formchecks::ComboItems &c : formchecks::startupItems()) {
            auto *combo = get<QComboBox>(w, c.combo);
            // Adding items to an empty combo box makes index 0 current; the spy is created
            // afterwards, so that change is not counted.
            combo->addItems(c.items);
            QSignalSpy spy(combo, &QComboBox::currentIndexChanged);
            combo->setCurrentIndex(1);
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), 1);
            combo->setCurrentIndex(1);
            QCOMPARE(spy.size(), 1);
        }
    }

    // Every text fits its control at the form's fonts, with the longest texts the status
    // display and start-up put there, on every tab.
    void everyTabLegible() {
        // Fills every control with the longest texts it may hold, then shows the window and looks
        // for layout problems on each tab in turn.
        MainWindow &w = formWindow();
        for (const formchecks::ComboItems &c : formchecks::startupItems())
            get<QComboBox>(w, c.combo)->addItems(c.items);
        for (const formchecks::LongText &t : formchecks::kLongStatusTexts)
            get<QLabel>(w, t.label)->setText(QString::fromLatin1(t.text));
        QString edid;
        // A full 256-byte EDID as upper-case two-digit hex, 16 bytes per line, giving 16 lines
        // such as "00 01 ... 0F".
        for (int i = 0; i < 256; ++i)
            edid += QStringLiteral("%1%2")
                        .arg(i, 2, 16, QLatin1Char('0'))
                        .toUpper()
                        .arg(i % 16 == 15 ? "\n" : " ");
        get<QTextEdit>(w, "EDIDtext")->setPlainText(edid);
        QString infoframe = QStringLiteral("87:01:1a:2c");  // 31 bytes, the most a record holds
        // Adds 27 bytes counting up from 0xA0 as two-digit lower-case hex, each after a colon.
        for (int i = 0; i < 27; ++i) infoframe += QStringLiteral(":%1").arg(0xA0 + i, 2, 16);
        for (const char *box : formchecks::kInfoframeBoxes)
            get<QTextEdit>(w, box)->setPlainText(infoframe);

        // Shown so that isVisible() is true for the current tab's widgets and their geometry is
        // laid out.
        w.show();
        auto *tabs = get<QTabWidget>(w, "tabWidget");
        QStringList problems;
        for (int i = 0; i < tabs->count(); ++i) {
            // Switching tabs hides the previous page; processEvents lets the new page lay itself
            // out before it is measured.
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            // Widgets outside the tabs are measured on every tab, so a problem with them would
            // otherwise be listed six times.
            for (const QString &p : formchecks::layoutProblems(w))
                if (!problems.contains(p)) problems << p;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Hidden again so the window is not left on screen when cleanup destroys it.
        w.hide();
    }
};
