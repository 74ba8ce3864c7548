#include "product/panels/patcher/Patcher.h"

#include <cstdio>

using namespace kq::literals;

Patcher::Patcher(std::initializer_list<kq::NamedValue> properties) : kq::Widget(properties) {}

Patcher::Patcher(const std::vector<kq::NamedValue>& properties) : kq::Widget(properties) {}

Patcher::~Patcher() = default;

void Patcher::setInputWidget(int n, kq::Widget* widget)
{
    if (n < 1 || n > kMaxJacks) return;
    if (inputJacks.size() < static_cast<size_t>(n)) inputJacks.resize(n, nullptr);
    inputJacks[n - 1] = widget;
}

void Patcher::setOutputWidget(int n, kq::Widget* widget)
{
    if (n < 1 || n > kMaxJacks) return;
    if (outputJacks.size() < static_cast<size_t>(n)) outputJacks.resize(n, nullptr);
    outputJacks[n - 1] = widget;
}

void Patcher::setupParams()
{
    std::printf("Patcher ins:%zu outs:%zu\n", inputJacks.size(), outputJacks.size());
}

void Patcher::handleMessage(kq::Message message, kq::MessageList* replies)
{
    kq::Widget::handleMessage(std::move(message), replies);
}

kq::MessageList Patcher::processGUIEvent(const kq::GUICoordinates&, kq::GUIEvent, kq::DrawContext)
{
    return {};
}

kq::MessageList Patcher::animate(int, kq::DrawContext)
{
    return {};
}

void Patcher::draw(kq::DrawContext) {}

Patcher::Matrix Patcher::matrixWords() const
{
    Matrix words{};
    for (const auto& c : cords)
        if (c->input >= 0 && c->output >= 0 && c->input < kMaxJacks && c->output < kMaxJacks)
            words[c->input] |= uint64_t{1} << c->output;
    return words;
}

kq::Value Patcher::matrixValue(const Matrix& words)
{
    uint8_t bytes[kMatrixBytes];
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t b = 0; b < 8; ++b)
            bytes[8 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return kq::Value(bytes, kMatrixBytes);
}

bool Patcher::readMatrix(const kq::Value& value, Matrix& words)
{
    if (value.getType() != kq::Value::kBlob || value.getBlobSize() != kMatrixBytes) return false;
    const uint8_t* bytes = value.getBlobData();
    for (size_t i = 0; i < words.size(); ++i)
    {
        uint64_t w = 0;
        for (size_t b = 0; b < 8; ++b)
            w |= uint64_t{bytes[8 * i + b]} << (8 * b);
        words[i] = w;
    }
    return true;
}

int Patcher::indexOf(const PatchCord* cord) const
{
    for (size_t i = 0; i < cords.size(); ++i)
        if (cords[i].get() == cord) return static_cast<int>(i);
    return -1;
}

kq::Vec2 Patcher::jackAnchor(const kq::Widget&) const
{
    return {};
}

int Patcher::inputJackAt(kq::Vec2) const
{
    return -1;
}

int Patcher::outputJackAt(kq::Vec2) const
{
    return -1;
}

void Patcher::layoutCord(PatchCord&) const {}

bool Patcher::setCordEnds(PatchCord&, int, int)
{
    return false;
}
