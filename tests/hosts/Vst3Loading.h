#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace krobtest
{
// Loads the built Krob.vst3 through JUCE's VST3 hosting, synchronously on this (message) thread.
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KROB_VST3_PATH);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << error;
    return instance;
}

// The plug-in's own state block wrapped as JUCE's hosted VST3 state (its component's part), as a
// host that hosts the plug-in through JUCE stores it in a project.
inline juce::MemoryBlock wrapForVst3Host (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// The plug-in's own state document inside JUCE's hosted VST3 state (its component's part).
inline std::unique_ptr<juce::XmlElement> pluginDocumentOfVst3 (const juce::MemoryBlock& hostBlock)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}
} // namespace krobtest
