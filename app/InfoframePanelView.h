// A group box that shows one decoded infoframe: a row per field (the name people use, the
// standard's name in grey, the value), the findings (errors red, warnings orange) and the
// raw bytes. The signal details window and the composer's live decode use it.
#pragma once

#include <QGroupBox>
#include <QString>
#include <optional>
#include <vector>

#include "infoframes/InfoframePanel.h"

class QGridLayout;
class QLabel;
class QVBoxLayout;

class InfoframePanelView : public QGroupBox {
    Q_OBJECT

public:
    // `key` names the child labels: "<key>.<field key>" for each value, "<key>.finding" for
    // each finding, "<key>.bytes" for the raw bytes.
    explicit InfoframePanelView(const QString &key, QWidget *parent = nullptr);

    // Shows `panel` under the title "<heading>: <panel title>" (the panel title alone
    // without a heading). An unchanged panel is left alone (it keeps the user's selection);
    // one with the same fields gets its changed texts; only another set of fields rebuilds
    // the widgets.
    void showPanel(const QString &heading, const brimel::InfoframePanel &panel);
    // Empties the panel.
    void clearPanel();

private:
    QLabel *addLabel(const QString &text, const QString &name);
    void build(const brimel::InfoframePanel &panel);
    void update(const brimel::InfoframePanel &panel);

    const QString key_;
    QString heading_;
    std::optional<brimel::InfoframePanel> shown_;
    QWidget *content_ = nullptr;      // rebuilt as a whole when the fields change
    std::vector<QLabel *> values_;    // one per row
    std::vector<QLabel *> findings_;  // one per finding
    QLabel *bytes_ = nullptr;
    QVBoxLayout *layout_;
};
