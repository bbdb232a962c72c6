# bash completion for tarnwick(1).
_tarnwick() {
    local cur prev
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    case $prev in
        -o|--output)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        -b|--background)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W "classic html5" -- "$cur"))
            return ;;
        --theme)
            COMPREPLY=($(compgen -W "auto light dark" -- "$cur"))
            return ;;
        --encoding)
            COMPREPLY=($(compgen -W "auto utf-8 windows-1252 shift_jis gbk gb18030 big5 euc-kr" -- "$cur"))
            return ;;
        --stylesheet|--title)
            return ;;
        -j|--jobs)
            COMPREPLY=($(compgen -W "1 2 4 8 16" -- "$cur"))
            return ;;
        -h|--help|--version)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-o --output -b --background -r --recursive --visual-lisp --site
            --format --encoding --theme --stylesheet --no-line-numbers --title
            -j --jobs -q --quiet -v --verbose -h --help --version" -- "$cur"))
        return
    fi
    # Sources: folders and *.lsp files in any case.
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -d -- "$cur"; compgen -f -X '!*.[lL][sS][pP]' -- "$cur"))
}
complete -F _tarnwick tarnwick
