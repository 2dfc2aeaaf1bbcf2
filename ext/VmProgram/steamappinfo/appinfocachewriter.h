#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes app-info caches in the formats the reader takes, for tests, fuzz seeds and the
// benchmark. Keys go inline (27, 28) or into the string table (29).
class AppInfoCacheWriter
{
public:
    explicit AppInfoCacheWriter(int format) : m_format(format)
    {
        u32(format == 27 ? 0x07564427u : format == 28 ? 0x07564428u : 0x07564429u);
        u32(1); // universe
        if (format >= 29) {
            m_offsetAt = m_out.size();
            u64(0);
        }
    }

    // One app: its key-value data is what the calls between begin and end write.
    void beginApp(std::uint32_t appId)
    {
        u32(appId);
        m_sizeAt = m_out.size();
        u32(0);
        u32(2);                   // info state
        u32(1700000000);          // last updated
        u64(0);                   // access token
        m_out.append(20, '\x11'); // text SHA-1
        u32(77);                  // change number
        if (m_format >= 28)
            m_out.append(20, '\x22'); // binary SHA-1
    }
    void section(std::string_view key)
    {
        m_out += '\x00';
        writeKey(key);
    }
    void endSection() { m_out += '\x08'; }
    void string(std::string_view key, std::string_view value)
    {
        m_out += '\x01';
        writeKey(key);
        m_out.append(value);
        m_out += '\0';
    }
    // A string value without its NUL: damage for the tests.
    void unterminatedString(std::string_view key, std::string_view value)
    {
        m_out += '\x01';
        writeKey(key);
        m_out.append(value);
    }
    void int32(std::string_view key, std::int32_t value)
    {
        m_out += '\x02';
        writeKey(key);
        u32(std::uint32_t(value));
    }
    void float32(std::string_view key)
    {
        m_out += '\x03';
        writeKey(key);
        u32(0x3f800000u);
    }
    void uint64(std::string_view key, std::uint64_t value)
    {
        m_out += '\x07';
        writeKey(key);
        u64(value);
    }
    void raw(std::string_view bytes) { m_out.append(bytes); }
    void endApp()
    {
        const std::uint32_t size = std::uint32_t(m_out.size() - m_sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            m_out[m_sizeAt + i] = char((size >> (8 * i)) & 0xFF);
    }

    // The usual shape of one app: an "appinfo" section with "common" and "config"/"launch".
    void app(std::uint32_t appId, std::string_view name, std::string_view icon,
             const std::vector<std::string> &executables)
    {
        beginApp(appId);
        section("appinfo");
        int32("appid", std::int32_t(appId));
        section("common");
        string("name", name);
        string("type", "Game");
        string("clienticon", icon);
        endSection();
        section("config");
        string("installdir", name);
        section("launch");
        for (std::size_t i = 0; i < executables.size(); ++i) {
            section(std::to_string(i));
            string("executable", executables[i]);
            string("type", "default");
            endSection();
        }
        endSection();
        endSection();
        endSection();
        endSection();
        endApp();
    }

    // The closing app id 0 and, for 29, the string table.
    std::string finish()
    {
        u32(0);
        if (m_format >= 29) {
            const std::uint64_t offset = m_out.size();
            for (int i = 0; i < 8; ++i)
                m_out[m_offsetAt + i] = char((offset >> (8 * i)) & 0xFF);
            u32(std::uint32_t(m_strings.size()));
            for (const std::string &s : m_strings) {
                m_out += s;
                m_out += '\0';
            }
        }
        return m_out;
    }

private:
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out += char((v >> (8 * i)) & 0xFF);
    }
    void u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_out += char((v >> (8 * i)) & 0xFF);
    }
    void writeKey(std::string_view key)
    {
        if (m_format < 29) {
            m_out.append(key);
            m_out += '\0';
            return;
        }
        std::uint32_t index = 0;
        while (index < m_strings.size() && m_strings[index] != key)
            ++index;
        if (index == m_strings.size())
            m_strings.emplace_back(key);
        u32(index);
    }

    int m_format;
    std::string m_out;
    std::size_t m_offsetAt = 0;
    std::size_t m_sizeAt = 0;
    std::vector<std::string> m_strings;
};
