# The speech played into a call and the check that it arrived, sourced by
# tools/run-call and tools/run-fleet. The caller sets:
#   media_check    the build's media_check (a level check with sox without it)
#   codec          the codec asked of the switch, or empty
#   speech_floors  media_check's floors file
#   speech_dir     where each check's lines go (NAME.txt)
#   summary        the run's summary, which gets the lines' tail

# The played files, 8 kHz mono, into DIR: a tone sequence (tones.wav) and a
# spoken sentence (sentence.wav), low enough that the uplink's gain (some
# 10 dB) keeps them below full scale: clipped speech is no test of a
# waveform coder; speech_a_to_b.wav is the tones then the sentence,
# speech_b_to_a.wav the sentence then the tones.
speech_media() {  # DIR
  local tones="$1/tones.wav" sentence="$1/sentence.wav"
  sox -q -n -r 8000 -b 16 -c 1 "$tones" synth 0.3 sine 440 synth 0.3 sine 660 : \
    synth 0.3 sine 880 : synth 0.3 sine 550 : synth 0.3 sine 990 gain -18 pad 0.2 0.2 || return 1
  espeak-ng -w "$1/sentence-raw.wav" "The handset calls its neighbour, and the neighbour answers." || return 1
  sox -q "$1/sentence-raw.wav" -r 8000 -b 16 -c 1 "$sentence" gain -n -18 || return 1
  rm -f "$1/sentence-raw.wav"
  sox -q "$tones" "$sentence" "$1/speech_a_to_b.wav" || return 1
  sox -q "$sentence" "$tones" "$1/speech_b_to_a.wav"
}

# The RMS amplitude of a WAV file's span (0 to 1), from sox.
rms() {  # FILE [FROM LENGTH]
  local trim=()
  [ $# -ge 3 ] && trim=(trim "$2" "$3")
  sox "$1" -n "${trim[@]}" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'
}
# RMS levels: a sound above -50 dBFS, a silence below -60 dBFS.
sound_floor=0.003 silence_ceiling=0.001
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Speech heard: what was SENT found in what was GOT by media_check (aligned
# by cross-correlation, against the codec's floor) when built, else a
# level check with sox.
speech_arrives() {  # NAME SENT GOT
  if [ -x "$media_check" ]; then
    local args=(speech "$2" "$3")
    [ -n "$codec" ] && args+=(--codec "$codec")
    args+=(--floors "$speech_floors")
    "$media_check" "${args[@]}" > "$speech_dir/$1.txt" 2>&1
    local rc=$?
    sed 's/^/     /' "$speech_dir/$1.txt" | tail -n 3 | tee -a "$summary"
    return $rc
  fi
  local level
  level="$(rms "$3")"
  echo "     $1: RMS $level (no media_check in this build: a level check only)" | tee -a "$summary"
  above "${level:-0}" "$sound_floor"
}
