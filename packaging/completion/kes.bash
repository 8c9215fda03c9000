# bash completion of kes: its commands, then each command's options.
_kes() {
  local current=${COMP_WORDS[COMP_CWORD]} command=${COMP_WORDS[1]} options
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "login logout projects link start stop pause resume status context help --help --version" -- "$current"))
    return
  fi
  case $command in
    projects | status) options="--json" ;;
    link) options="--project" ;;
    start) options="--project --description" ;;
    context) options="--since --subjects --branches --yes" ;;
    help) options="login logout projects link start stop pause resume status context" ;;
    *) options="" ;;
  esac
  COMPREPLY=($(compgen -W "$options --help" -- "$current"))
}
complete -F _kes kes
