/*
 * Runs one session without a window: it opens the wanted outputs, runs the program, then completes
 * the outputs and works out the exit code. A failure while opening returns before the program
 * starts. The listeners have to be added before Run, and the outputs completed after it.
 */
#include "host/headless.h"

#include "host/audio/sound_file_sink.h"
#include "host/card_audio.h"
#include "host/launch_options.h"
#include "host/recording_file.h"
#include "host/stop_signals.h"
#include "platform/gus/gus.h"

namespace host {

int RunHeadless(const SessionSettings& settings, const HeadlessSettings& headless,
                const std::function<void()>& program, std::ostream& console,
                std::ostream& diagnostics) {
  Session session(settings, console, diagnostics);
  RecordingFile record;
  if (headless.record) {
    if (const std::string error = record.Open(*headless.record); !error.empty()) {
      diagnostics << "krol: the recording: " << error << "\n";
      return kExitOutputFailed;
    }
    session.RecordTo(record.stream());
  }
  platform::Gus* card = session.pc().gus();
  std::unique_ptr<CardAudio> audio;
  std::unique_ptr<SoundFileSink> wav;
  if (headless.wav && card == nullptr) {
    diagnostics << "krol: there is no sound card to record (--no-card)\n";
    return kExitUsage;
  }
  if (card != nullptr) {
    // Without a file nobody hears a headless run, and the card keeps nothing it renders.
    audio = std::make_unique<CardAudio>(*card);
    if (headless.wav) {
      try {
        // A run that stops at a known frame has a known longest length (frames come at about
        // 70 a second; 60 leaves room).
        std::optional<std::uint64_t> frames;
        // A stop at frame 599 gives 600 * 44100 / 60 = 441000 sample frames, where 70 a second
        // would need about 378000.
        if (settings.stop_frame) frames = (*settings.stop_frame + 1) * CardAudio::kFileRate / 60;
        wav = std::make_unique<SoundFileSink>(*headless.wav, CardAudio::kFileRate, frames);
      } catch (const std::exception& e) {
        diagnostics << "krol: " << e.what() << "\n";
        return kExitOutputFailed;
      }
      audio->AddSink(*wav, headless.wav->string());
      session.AddListener(audio.get());
    }
  }
  StopSignals stop_signals;
  session.AddListener(&stop_signals);
  int code = stop_signals.ExitCode(session.Run(program));
  // A sound file is only made together with `audio`, so that pointer is set here.
  if (wav) {
    if (const std::string error = audio->Finish(); !error.empty()) {
      diagnostics << "krol: recording the sound failed: " << error << "\n";
      // A machine fault outranks a failed output in the exit code.
      if (code != kExitMachineFault) code = kExitOutputFailed;
    }
  }
  // The session must let go of the stream before the recording is closed.
  session.RecordTo(nullptr);
  if (const std::string error = record.Close(); !error.empty() && code != kExitMachineFault) {
    diagnostics << "krol: the recording: " << error << "\n";
    code = kExitOutputFailed;
  }
  return code;
}

}  // namespace host
