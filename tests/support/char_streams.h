// A fixture for character input and output: current_input reads a
// temporary file that input() fills, current_output writes another that
// written() gives back and empties.
#ifndef TOLVANE_TESTS_SUPPORT_CHAR_STREAMS_H
#define TOLVANE_TESTS_SUPPORT_CHAR_STREAMS_H

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/atoms.h"
#include "engine/flags.h"
#include "engine/streams.h"
#include "tests/support/engine_fixture.h"

// Puts temporary files behind the engine's current streams for one test, and restores the streams
// and flag_escape at tear-down. A test supplies text with input(), runs code that uses the current
// streams, then takes the result from written(), which reads out_file, the FILE beneath the output
// stream.
class CharStreams : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_atoms();
        if (!stream_list_head) init_streams();
        saved_in = current_input;
        saved_out = current_output;
        saved_escape = flag_escape;
        out_file = tmpfile();
        out = make_file_stream("", STREAM_OUTPUT, out_file);
        current_output = out;
    }
    void TearDown() override {
        // The globals get the saved streams back before the temporary ones are closed, so they
        // don't name a closed stream.
        current_input = saved_in;
        current_output = saved_out;
        flag_escape = saved_escape;
        if (in) QV_stream_close(in);
        QV_stream_close(out);
        EngineFixture::TearDown();
    }
    void input(const char* text) {
        FILE* f = tmpfile();
        fputs(text, f);
        rewind(f);
        if (in) QV_stream_close(in);
        in = make_file_stream("", STREAM_INPUT, f);
        current_input = in;
    }
    std::string written() {
        fflush(out_file);
        rewind(out_file);
        std::string s;
        for (int c; (c = getc(out_file)) != EOF;) s += char(c);
        // Without this rewind the next write would start at the old offset and leave a gap of zero
        // bytes in the emptied file.
        rewind(out_file);
        if (ftruncate(fileno(out_file), 0) != 0) s += "<truncate failed>";
        return s;
    }
    stream_record *saved_in = nullptr, *saved_out = nullptr, *in = nullptr, *out = nullptr;
    FILE* out_file = nullptr;
    term saved_escape = 0;
};

#endif
